#include "cache.h"

#include "documents.h"
#include "qm_test/wait_until.h"
#include "version.h"

#include "config/config_root.h"
#include "qm_test/file_bytes.h"
#include "qm_test/file_opens.h"
#include "qm_test/hang_guard.h"
#include "qm_test/held_step.h"
#include "qm_test/log_capture.h"
#include "qm_test/process_limits.h"
#include "qm_test/special_files.h"
#include "qm_test/temp_dir.h"
#include "status/status.h"
#include "xml/document.h"

#include <gmock/gmock.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "tulvar/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace {

using core_test::clusters;
using core_test::make_config;
using core_test::OutputShape;
using core_test::text_of;
using qm_test::read_bytes;
using qm_test::wait_until;
using testing::MatchesRegex;
using tulvar::TraceLevel;

// A settings store and a cache over files in a temporary directory; the
// configuration file's directory does not exist at first.
class CacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        settings = build_app_config(settings_file);
    }

    void build() { store = buildCache(settings, config_path); }

    // The configuration as the file holds it, null when it does not load.
    std::shared_ptr<VpCfg::CConfig> config_on_disk() const
    {
        auto config = std::make_shared<VpCfg::CConfig>();
        return config->Load(config_path.c_str()) == 0 ? config : nullptr;
    }

    bool file_holds(const VpCfg::CConfig& config) const { return read_bytes(config_path) == text_of(config); }
    // Whether the file holds the document that parsing this text gives.
    bool file_holds(const std::string& text) const { return read_bytes(config_path) == as_parsed(text); }

    // The text of the document that parsing this text gives (parsing names a
    // computer called "qxvDefault" after the serial-number file).
    static std::string as_parsed(const std::string& text)
    {
        VpCfg::CConfig parsed;
        EXPECT_EQ(0, parsed.Load(text.data(), static_cast<unsigned>(text.size())));
        return text_of(parsed);
    }

    static const VpCfg::CDimming& dimming(const VpCfg::CConfig& config)
    {
        return dynamic_cast<const VpCfg::CVessix6Output&>(*config.Outputs[0]).Dimming;
    }

    // What a refused change leaves as it was: the document served and the
    // settings, in the store and in their file.
    struct Kept
    {
        std::string served;
        std::string settings;
        std::string settings_file;
    };
    Kept kept() const
    {
        return {store->save_config_to_string(), settings->get()->SerializeAsString(),
                read_bytes(settings_file)};
    }
    void expect_kept(const Kept& before) const
    {
        EXPECT_EQ(before.served, store->save_config_to_string());
        EXPECT_EQ(before.settings, settings->get()->SerializeAsString());
        EXPECT_EQ(before.settings_file, read_bytes(settings_file));
    }

    const qm_test::TempDir dir{"core_tests"};
    qm_test::ScopedLogCapture logs{TraceLevel::Debug, "core_tests"};
    const std::string config_path = dir.file("qm4420.d/config.xml");
    const std::string settings_file = dir.file("qm4420.conf");
    std::shared_ptr<app_config> settings;
    std::shared_ptr<cache> store;
};

TEST_F(CacheTest, FreshStartHoldsNothingAndWritesNoFile)
{
    build();
    EXPECT_EQ(nullptr, store->get_config());
    EXPECT_EQ(nullptr, store->get_status());
    EXPECT_EQ("", store->save_config_to_string());
    store.reset();
    EXPECT_EQ(1u, logs->count(TraceLevel::Error, "Failed to load config from disk"));
    EXPECT_NE(0, ::access(dir.file("qm4420.d").c_str(), F_OK));
}

// A configuration accepted while the directory of the file is missing is
// saved by the time it is reported stored: the save makes the directory
// (0755, whatever the umask).
TEST_F(CacheTest, AcceptedConfigurationIsSavedIntoANewDirectory)
{
    build();
    const auto config = make_config(OutputShape{true, 10.9f, 95.2f, 0, 50.0f, clusters(2)});
    {
        const qm_test::UmaskScope mask(077);
        EXPECT_TRUE(store->parse_config_from_string(text_of(*config)));
        EXPECT_TRUE(file_holds(text_of(*config)));
    }
    struct stat info = {};
    ASSERT_EQ(0, ::stat(dir.file("qm4420.d").c_str(), &info));
    EXPECT_EQ(0755u, info.st_mode & 07777);
    EXPECT_EQ(1u, logs->count(TraceLevel::Debug, "saved config.xml to disk"));

    // The limits reach the settings as whole numbers, with the change time;
    // the stored document keeps its own values, and copies show the settings'.
    const auto stored = settings->get();
    EXPECT_EQ(10u, stored->min_brightness());
    EXPECT_EQ(95u, stored->max_brightness());
    EXPECT_THAT(stored->xml_cfg_modified(), MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"));
    const auto copy = store->get_config();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(10.0f, dimming(*copy).MinLevel);
    EXPECT_EQ(95.0f, dimming(*copy).MaxLevel);
    EXPECT_FLOAT_EQ(10.9f, dimming(*config_on_disk()).MinLevel);

    // A new start loads what was saved.
    store.reset();
    logs->clear();
    build();
    const auto loaded = store->get_config();
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(2u, dynamic_cast<VpCfg::CVessix6Output&>(*loaded->Outputs[0]).DisplayInterfaces.size());
    EXPECT_EQ(1u, logs->count(TraceLevel::Debug, "loaded config from disk"));
}

// A file that does not load leaves the cache without a configuration, and
// the file is left as it is at stop.
TEST_F(CacheTest, UnreadableFileLeavesTheCacheWithoutConfiguration)
{
    ASSERT_EQ(0, ::mkdir(dir.file("qm4420.d").c_str(), 0755));
    qm_test::write_bytes(config_path, "<Config><Outputs>");
    build();
    EXPECT_EQ(nullptr, store->get_config());
    EXPECT_EQ(1u, logs->count(TraceLevel::Error, "Failed to load config from disk"));
    store.reset();
    EXPECT_EQ("<Config><Outputs>", read_bytes(config_path));
}

// Refused text changes nothing: neither the stored document, nor the file,
// nor the settings. Text that does not load is refused without a log line.
// A FIFO in place of the configuration file is not waited on: it counts as
// a file that cannot be read.
TEST_F(CacheTest, FifoInPlaceOfTheFileIsNotWaitedOn)
{
    ASSERT_EQ(0, ::mkdir(dir.file("qm4420.d").c_str(), 0755));
    ASSERT_EQ(0, ::mkfifo(config_path.c_str(), 0644));
    std::atomic<bool> built{false};
    std::thread building([&] {
        build();
        built = true;
    });
    const bool in_time = wait_until([&] { return built.load(); });
    if (!in_time) {
        // A reader waits on the FIFO for a writer: one that comes and goes
        // lets it go on, so the test ends.
        const int writer = ::open(config_path.c_str(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
    }
    building.join();
    EXPECT_TRUE(in_time) << "building the cache waited on the FIFO";
    EXPECT_EQ(nullptr, store->get_config());
    EXPECT_EQ(1u, logs->count(TraceLevel::Error, "Failed to load config from disk"));
}

TEST_F(CacheTest, RefusedConfigurationStoresNothing)
{
    build();
    const auto first = make_config(OutputShape{true, 30.0f, 70.0f, 0, 50.0f, clusters(1)});
    ASSERT_TRUE(store->parse_config_from_string(text_of(*first)));
    ASSERT_TRUE(file_holds(text_of(*first)));
    const std::string settings_before = settings->get()->SerializeAsString();
    const std::string served_before = store->save_config_to_string();
    logs->clear();

    struct Case
    {
        std::string text;
        const char* warning; // null: refused without a log line
    };
    const Case cases[] = {
        {"this is not XML", nullptr},
        {"", nullptr},
        {"<Config><Outputs>", nullptr},
        {text_of(*make_config(OutputShape{false, 10.0f, 90.0f, 0, 50.0f, clusters(2)})),
         "rejecting PUT of config; all outputs must be image controllers"},
        {text_of(*make_config(
             OutputShape{true, 10.0f, 90.0f, 0, 50.0f, {VpCfg::ClusterController, VpCfg::VessixRouter}})),
         "rejecting PUT of config; all display interfaces must be cluster controllers"},
        {text_of(*make_config(OutputShape{true, 10.0f, 90.0f, 0, 50.0f, {VpCfg::KeldarControlBoard}})),
         "rejecting PUT of config; all display interfaces must be cluster controllers"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(store->parse_config_from_string(c.text)) << c.text;
        const auto warnings = logs->lines(TraceLevel::Warning);
        if (c.warning == nullptr) {
            EXPECT_TRUE(warnings.empty()) << c.text;
        } else {
            EXPECT_EQ(std::vector<std::string>{c.warning}, warnings) << c.text;
        }
        logs->clear();
        EXPECT_EQ(served_before, store->save_config_to_string());
        EXPECT_EQ(settings_before, settings->get()->SerializeAsString());
    }
    store.reset();
    EXPECT_TRUE(file_holds(text_of(*first)));
}

// Empty outputs of the image controller's type numbered from 1 to `count`
// in a configuration: each is stored about twenty times as long as its text.
std::string empty_outputs(unsigned count)
{
    std::string text = "<Config xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><Outputs>";
    for (unsigned i = 1; i <= count; ++i) {
        text += "<Output number=\"" + std::to_string(i) + "\" xsi:type=\"ImageControllerType\"/>";
    }
    return text + "</Outputs></Config>";
}

// A configuration is taken while its stored form is at most the document
// limit (with output 0's brightness limits at their narrowest, 0.0, as
// here; wider ones leave as much more room): exactly at it, the file then
// holds that stored form; one byte past it, or a document of empty items
// whose text is a sixteenth of the limit, is refused with nothing changed.
TEST_F(CacheTest, StoredFormIsTakenUpToTheDocumentLimit)
{
    build();
    const auto first = make_config(OutputShape{true, 30.0f, 70.0f, 0, 50.0f, clusters(1)});
    ASSERT_TRUE(store->parse_config_from_string(text_of(*first)));
    // The description's length sets the stored form's: one byte for one.
    const auto with_description = [](std::size_t length) {
        auto config = make_config(OutputShape{true, 0.0f, 0.0f, 0, 50.0f, clusters(1)});
        config->Description = std::string(length, 'd');
        return text_of(*config);
    };
    const std::size_t short_form = as_parsed(with_description(1)).size();
    const std::string at_limit = with_description(1 + config_document_limit - short_form);
    ASSERT_EQ(config_document_limit, as_parsed(at_limit).size());

    const std::string past_limit = with_description(2 + config_document_limit - short_form);
    const std::string expanding = empty_outputs(config_document_limit / 16 / 60);
    ASSERT_LT(expanding.size(), config_document_limit / 16);
    const Kept before = kept();
    logs->clear();
    for (const std::string* text : {&past_limit, &expanding}) {
        EXPECT_EQ(nullptr, parse_config_text(*text));
        EXPECT_FALSE(store->parse_config_from_string(*text));
        expect_kept(before);
        EXPECT_TRUE(file_holds(text_of(*first)));
    }
    EXPECT_EQ(4u,
              logs->count(TraceLevel::Warning,
                          "rejecting PUT of config; its stored form would be larger than 16777216 bytes with "
                          "output 0's brightness limits at 0.0"));

    EXPECT_TRUE(store->parse_config_from_string(at_limit));
    EXPECT_TRUE(file_holds(at_limit));
    store.reset();
    EXPECT_TRUE(file_holds(at_limit));
}

// The limit holds for documents from clients only: a file whose stored form
// is larger loads at the start, is served whole and saved again at stop.
// (Texts this long are compared with ==, as a failure message listing their
// differences would take very long.)
TEST_F(CacheTest, FileLargerThanTheDocumentLimitStillLoads)
{
    const unsigned outputs = config_document_limit / 16 / 60;
    const std::string large = empty_outputs(outputs);
    ASSERT_EQ(0, ::mkdir(dir.file("qm4420.d").c_str(), 0755));
    qm_test::write_bytes(config_path, large);
    build();
    const auto served = store->get_config();
    ASSERT_NE(nullptr, served);
    EXPECT_EQ(outputs, served->Outputs.size());
    EXPECT_GT(text_of(*served).size(), config_document_limit);
    store.reset();
    EXPECT_TRUE(file_holds(large));
}

// The service's own file loads as it always did: with a document type
// declaration or more attributes on a tag than a client may send, which the
// bounds on text from clients refuse, and with a comment holding a '<' and
// lines of '=', which clients may send as well. It is served and saved
// again at stop.
TEST_F(CacheTest, StoredFileLoadsInShapesRefusedFromClients)
{
    auto stored = make_config(OutputShape{true, 20.0f, 80.0f, 1, 50.0f, clusters(2)});
    stored->Description = "stored";
    stored->ComputerName = "stored-host";
    const std::string text = text_of(*stored);
    const std::size_t body = text.find('\n') + 1;
    std::string attributes;
    for (std::size_t i = 0; i <= vpxml::kMostAttributesOnATag; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    const std::string rule(64, '=');
    // A file that is no DTD, named as the external subset: the load opens no
    // other file.
    const std::string named = dir.file("passwd");
    qm_test::write_bytes(named, "root:x:0:0:root:/root:/bin/bash\n");
    qm_test::FileOpens opens(named);
    struct Case
    {
        const char* name;
        std::string text;
        bool from_clients;
    } cases[] = {
        {"document type declaration", text.substr(0, body) + "<!DOCTYPE Config>\n" + text.substr(body),
         false},
        {"document type declaration naming an external subset that is no DTD",
         text.substr(0, body) + "<!DOCTYPE Config SYSTEM \"file://" + named + "\">\n" + text.substr(body),
         false},
        {"comment of a '<' and lines of '='",
         text.substr(0, body) + "<!-- MinLevel <= MaxLevel\n" + rule + "\n" + rule + "\n-->\n" +
             text.substr(body),
         true},
        {"attributes past the bound",
         [&] {
             std::string many = text;
             const std::string tag = "<Description";
             return many.insert(many.find(tag) + tag.size(), attributes);
         }(),
         false},
    };
    ASSERT_EQ(0, ::mkdir(dir.file("qm4420.d").c_str(), 0755));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.from_clients, parse_config_text(c.text) != nullptr);
        qm_test::write_bytes(config_path, c.text);
        build();
        const auto served = store->get_config();
        ASSERT_NE(nullptr, served);
        EXPECT_EQ("stored", served->Description);
        EXPECT_TRUE(text == store->save_config_to_string());
        store.reset();
        EXPECT_TRUE(file_holds(*stored));
        EXPECT_FALSE(opens.opened());
    }
    EXPECT_EQ(0u, logs->count(TraceLevel::Error, "Failed to load config from disk"));
}

// A document without an image-controller output 0 is stored, saved and in
// use, so it is reported as stored and its change time is recorded; only the
// limits stay as the settings had them.
TEST_F(CacheTest, DocumentWithoutImageControllerOutputIsStoredAndReportedSo)
{
    build();
    const auto limits = [this] {
        const auto stored = settings->get();
        return std::make_pair(stored->min_brightness(), stored->max_brightness());
    };
    const auto limits_before = limits();
    const auto empty = make_config(std::vector<OutputShape>{});
    EXPECT_TRUE(store->parse_config_from_string(text_of(*empty)));
    EXPECT_TRUE(file_holds(text_of(*empty)));
    ASSERT_NE(nullptr, store->get_config());
    EXPECT_TRUE(store->get_config()->Outputs.empty());
    EXPECT_THAT(settings->get()->xml_cfg_modified(), MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"));

    const auto sign = make_config(OutputShape{false, 10.0f, 90.0f, 0, 50.0f, clusters(1)});
    EXPECT_TRUE(store->set_config(sign));
    EXPECT_TRUE(file_holds(*sign));
    EXPECT_EQ(limits_before, limits());
    EXPECT_FALSE(store->set_config(nullptr));
    EXPECT_EQ(as_parsed(text_of(*sign)), store->save_config_to_string());
}

// A settings file that cannot be saved refuses every change of the
// document, in whichever way it comes, since each brings its change time
// and most their limits: nothing is stored, the settings and the
// configuration file stay as they were, and the document stored before is
// still the one served, and the one a new start serves.
TEST_F(CacheTest, SettingsThatCannotBeSavedLeaveTheDocumentAsItWas)
{
    build();
    const auto first = make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(1)});
    ASSERT_TRUE(store->set_config(first));
    // A directory in place of the file: no save can replace it, not even as root.
    const std::string settings_before = settings->get()->SerializeAsString();
    ASSERT_EQ(0, ::unlink(dir.file("qm4420.conf").c_str()));
    ASSERT_EQ(0, ::mkdir(dir.file("qm4420.conf").c_str(), 0755));
    const auto changed = [] { return make_config(OutputShape{true, 30.0f, 70.0f, 0, 50.0f, clusters(2)}); };
    auto record = settings->get();
    record->set_min_brightness(30);
    record->set_max_brightness(70);
    record->set_serial_port("/dev/ttyS5");

    struct Case
    {
        const char* name;
        std::function<bool()> change;
    };
    const Case cases[] = {
        {"a stored document", [&] { return store->set_config(changed()); }},
        {"a document from its text", [&] { return store->parse_config_from_string(text_of(*changed())); }},
        {"a change",
         [&] { return store->update_config([&](const cache::config_reader&) { return changed(); }); }},
        {"a restore", [&] { return store->restore_backup(changed(), record); }},
        {"a document without outputs, which brings only its change time",
         [&] { return store->set_config(make_config(std::vector<OutputShape>{})); }},
    };
    const std::string served_before = store->save_config_to_string();
    for (const Case& c : cases) {
        logs->clear();
        EXPECT_FALSE(c.change()) << c.name;
        EXPECT_EQ(1u, logs->count(TraceLevel::Error, "Failed to save config to disk")) << c.name;
        EXPECT_EQ(served_before, store->save_config_to_string()) << c.name;
        EXPECT_EQ(settings_before, settings->get()->SerializeAsString()) << c.name;
        EXPECT_TRUE(file_holds(*first)) << c.name;
        EXPECT_EQ(std::vector<std::string>{"config.xml"}, qm_test::directory_entries(dir.file("qm4420.d")))
            << c.name;
    }
    store.reset();
    EXPECT_TRUE(file_holds(*first));
    build();
    EXPECT_EQ(served_before, store->save_config_to_string());
}

// A configuration file and a settings file that are links to a device node
// (an administrator's way to throw writes away) are never replaced: every
// save fails and is logged, every change of the document is refused, and
// the node and the links stay as they are.
TEST_F(CacheTest, FilesLinkedToADeviceNodeAreLeftAsTheyAre)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    settings.reset();
    const auto node =
        qm_test::make_special_file_row(dir.file("devices"), qm_test::SpecialFile::character_device, 0);
    ASSERT_EQ(0, ::mkdir(dir.file("qm4420.d").c_str(), 0755));
    for (const std::string& file : {config_path, dir.file("qm4420.conf")}) {
        ::unlink(file.c_str());
        ASSERT_EQ(0, ::symlink(node.special.c_str(), file.c_str())) << file;
    }
    const auto before = qm_test::entry_records(node.folder);
    settings = build_app_config(dir.file("qm4420.conf"));
    build();
    EXPECT_FALSE(store->set_config(make_config(OutputShape{true, 30.0f, 70.0f, 0, 50.0f, clusters(1)})));
    EXPECT_EQ(20u, settings->get()->min_brightness());
    EXPECT_FALSE(store->set_config(make_config(std::vector<OutputShape>{})));
    EXPECT_EQ(nullptr, store->get_config());
    store.reset();
    settings.reset();
    EXPECT_GE(logs->count(TraceLevel::Error, "Failed to save config.xml to disk"), 1u);
    EXPECT_GE(logs->count(TraceLevel::Error, "Failed to save config to disk"), 1u);
    EXPECT_EQ(before, qm_test::entry_records(node.folder)) << "the device node was replaced";
    for (const std::string& file : {config_path, dir.file("qm4420.conf")}) {
        struct stat info = {};
        EXPECT_EQ(0, ::lstat(file.c_str(), &info));
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << file;
    }
}

// A settings store that passes every call on to the store of the test.
class ForwardingSettings : public app_config
{
public:
    explicit ForwardingSettings(std::shared_ptr<app_config> store) : store_(std::move(store)) {}

    void save_service_definition(const std::string& path) override { store_->save_service_definition(path); }
    bool set(const std::shared_ptr<qm4420::Config>& settings) override { return store_->set(settings); }
    std::shared_ptr<qm4420::Config> get() const override { return store_->get(); }
    bool enabled() const override { return store_->enabled(); }
    bool update(const std::function<bool(qm4420::Config&)>& change) override
    {
        return store_->update(change);
    }

protected:
    const std::shared_ptr<app_config> store_;
};

// A settings store through which another client's settings change lands,
// from a thread of its own, at the moment the cache first reads the settings
// to change them: just after it took a copy (`get`), or just before its
// change is applied (`update`).
class SettingsChangedMeanwhile : public ForwardingSettings
{
public:
    using ForwardingSettings::ForwardingSettings;

    std::shared_ptr<qm4420::Config> get() const override
    {
        auto copy = store_->get();
        other_client_changes_port();
        return copy;
    }
    bool update(const std::function<bool(qm4420::Config&)>& change) override
    {
        other_client_changes_port();
        return store_->update(change);
    }

    // The port the other client stored.
    static std::string port() { return "/dev/ttyS7"; }

private:
    void other_client_changes_port() const
    {
        if (changed_.exchange(true)) {
            return;
        }
        std::thread([this] {
            auto settings = store_->get();
            settings->set_serial_port(port());
            store_->set(settings);
        }).join();
    }

    mutable std::atomic<bool> changed_{false};
};

// Storing a configuration changes the settings (the limits and the change
// time); a settings change another client stores meanwhile is kept.
TEST_F(CacheTest, ConfigurationsStoredMeanwhileLoseNoSettingsChange)
{
    const auto meanwhile = std::make_shared<SettingsChangedMeanwhile>(settings);
    store = buildCache(meanwhile, config_path);
    const auto config = make_config(OutputShape{true, 30.0f, 70.0f, 0, 50.0f, clusters(1)});
    ASSERT_TRUE(store->parse_config_from_string(text_of(*config)));
    const auto stored = settings->get();
    EXPECT_EQ(SettingsChangedMeanwhile::port(), stored->serial_port());
    EXPECT_EQ(30u, stored->min_brightness());
    EXPECT_EQ(70u, stored->max_brightness());
    EXPECT_FALSE(stored->xml_cfg_modified().empty());
}

// The number of cluster controllers of output 0.
std::size_t cluster_count(const VpCfg::CConfig& config)
{
    return dynamic_cast<const VpCfg::CVessix6Output&>(*config.Outputs[0]).DisplayInterfaces.size();
}

// A change of the configuration holds every other change until what it
// returns is stored; a reader goes on meanwhile and sees the document stored
// before, which is the one its file holds. The first change is held inside
// the change; the second comes from its own thread, and the first is let go
// once the second waits or is done.
TEST_F(CacheTest, ChangesOfTheConfigurationTakeTurns)
{
    build();
    ASSERT_TRUE(store->set_config(make_config(OutputShape{true, 20.0f, 80.0f, 1, 40.0f, clusters(1)})));

    struct Case
    {
        const char* name;
        // What the second thread does; it may record what it saw.
        std::function<void(cache&, float& seen)> second;
        float manual_level; // of the document stored last
        std::size_t clusters;
        float seen; // the manual level the second saw
    };
    const Case cases[] = {
        {"a stored document",
         [](cache& documents, float&) {
             documents.set_config(make_config(OutputShape{true, 20.0f, 80.0f, 1, 77.0f, clusters(3)}));
         },
         77.0f, 3, 0.0f},
        {"another change",
         [](cache& documents, float& seen) {
             documents.update_config([&seen](const cache::config_reader& read) {
                 const auto current = read();
                 seen = dimming(*current).ManualLevel;
                 auto cluster = core_test::make_interface(VpCfg::ClusterController);
                 cluster->Number = 1;
                 dynamic_cast<VpCfg::CVessix6Output&>(*current->Outputs[0])
                     .DisplayInterfaces.Add(std::move(cluster));
                 return current;
             });
         },
         60.0f, 2, 60.0f},
        {"a reader",
         [](cache& documents, float& seen) { seen = dimming(*documents.get_config()).ManualLevel; }, 60.0f, 1,
         40.0f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store->set_config(make_config(OutputShape{true, 20.0f, 80.0f, 1, 40.0f, clusters(1)})));
        qm_test::HeldStep inside;
        std::future<bool> first = std::async(std::launch::async, [&] {
            return store->update_config([&](const cache::config_reader& read) {
                const auto current = read();
                inside.arrive_and_wait();
                auto& output = dynamic_cast<VpCfg::CVessix6Output&>(*current->Outputs[0]);
                output.Dimming.ManualLevel = 60.0f;
                return current;
            });
        });
        ASSERT_TRUE(inside.wait_arrived()) << c.name;
        float seen = 0.0f;
        qm_test::TryingThread second([&] { c.second(*store, seen); });
        EXPECT_TRUE(second.wait_blocked_or_done()) << c.name;
        inside.release();
        EXPECT_TRUE(first.get()) << c.name;
        second.join();
        const auto last = store->get_config();
        EXPECT_EQ(c.manual_level, dimming(*last).ManualLevel) << c.name;
        EXPECT_EQ(c.clusters, cluster_count(*last)) << c.name;
        EXPECT_EQ(c.seen, seen) << c.name;
    }
}

// A settings store that holds the first change or replacement (`set`) of the
// settings made after it is armed, until the test lets it go.
class SettingsChangeHeld : public ForwardingSettings
{
public:
    using ForwardingSettings::ForwardingSettings;

    bool update(const std::function<bool(qm4420::Config&)>& change) override
    {
        held.hold_if_armed(armed);
        return store_->update(change);
    }
    bool set(const std::shared_ptr<qm4420::Config>& settings) override
    {
        held.hold_if_armed(armed);
        return store_->set(settings);
    }

    std::atomic<bool> armed{false};
    qm_test::HeldStep held;
};

// A document and the limits it brings are stored in one step: while one
// document's limits are on their way into the settings, another document
// stored at the same time, or a reader, waits, so that neither the document
// served nor any copy read ever carries the limits of another document.
TEST_F(CacheTest, NoDocumentIsServedWithTheLimitsOfAnother)
{
    struct Case
    {
        const char* name;
        bool second_stores; // else it reads
    };
    for (const Case c : {Case{"a second document", true}, Case{"a reader", false}}) {
        const auto held = std::make_shared<SettingsChangeHeld>(settings);
        store = buildCache(held, config_path);
        ASSERT_TRUE(store->set_config(make_config(OutputShape{true, 10.0f, 90.0f, 0, 50.0f, clusters(1)})));

        held->armed = true;
        std::future<bool> first = std::async(std::launch::async, [&] {
            return store->set_config(make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(2)}));
        });
        ASSERT_TRUE(held->held.wait_arrived()) << c.name;
        std::shared_ptr<VpCfg::CConfig> read;
        qm_test::TryingThread second([&] {
            if (c.second_stores) {
                store->set_config(make_config(OutputShape{true, 30.0f, 70.0f, 0, 50.0f, clusters(3)}));
            } else {
                read = store->get_config();
            }
        });
        EXPECT_TRUE(second.wait_blocked_or_done()) << c.name;
        held->held.release();
        EXPECT_TRUE(first.get()) << c.name;
        second.join();

        const auto served = c.second_stores ? store->get_config() : read;
        ASSERT_NE(nullptr, served) << c.name;
        const float limits_of[] = {0.0f, 10.0f, 20.0f, 30.0f};
        const std::size_t document = cluster_count(*served);
        ASSERT_LT(document, 4u) << c.name;
        EXPECT_EQ(limits_of[document], dimming(*served).MinLevel) << c.name << ": document " << document;
        EXPECT_EQ(100.0f - limits_of[document], dimming(*served).MaxLevel)
            << c.name << ": document " << document;
        EXPECT_EQ(static_cast<std::uint32_t>(dimming(*served).MinLevel), settings->get()->min_brightness())
            << c.name;
        store.reset();
    }
}

// A backup's settings and document are read, and a restored pair is stored,
// in one step with the changes of the configuration. The first thread is
// held inside its step, in the settings store: a stored document's limits on
// their way into the settings, or a restore's settings replacing the stored
// ones. The second thread reads a backup or stores a document, and comes
// wholly before or wholly after the first.
TEST_F(CacheTest, BackupsAreReadAndRestoredInOneStep)
{
    // The documents are told apart by their number of cluster controllers,
    // and each is served with its own limits: document 1, stored first, and
    // document 3 with the limits of their text; document 2, restored, with
    // the limits of the record's settings, not of its text.
    const std::pair<float, float> limits_of[] = {
        {0.0f, 0.0f}, {10.0f, 90.0f}, {20.0f, 80.0f}, {30.0f, 70.0f}};
    const auto document = [&limits_of](std::size_t n) {
        const auto limits = n == 2 ? std::make_pair(5.0f, 95.0f) : limits_of[n];
        return make_config(OutputShape{true, limits.first, limits.second, 0, 50.0f, clusters(n)});
    };
    const qm4420::Config initial = *settings->get();
    auto record = std::make_shared<qm4420::Config>(initial);
    record->set_min_brightness(20);
    record->set_max_brightness(80);
    record->set_serial_port("/dev/ttyS5");
    record->set_xml_cfg_modified("2021-12-03T14:05:09Z");

    // A settings and document pair that belong together: the document's
    // limits are the settings', those it is served with, and the settings
    // are the record's exactly when the document is the restored one.
    const auto expect_one_pair = [&](const qm4420::Config& stored, const VpCfg::CConfig& config,
                                     const std::string& what) {
        const std::size_t n = cluster_count(config);
        ASSERT_TRUE(n >= 1 && n <= 3) << what;
        EXPECT_EQ(limits_of[n].first, dimming(config).MinLevel) << what << ": document " << n;
        EXPECT_EQ(limits_of[n].second, dimming(config).MaxLevel) << what << ": document " << n;
        EXPECT_EQ(limits_of[n].first, static_cast<float>(stored.min_brightness()))
            << what << ": document " << n;
        EXPECT_EQ(limits_of[n].second, static_cast<float>(stored.max_brightness()))
            << what << ": document " << n;
        if (n == 2) {
            EXPECT_EQ(record->SerializeAsString(), stored.SerializeAsString()) << what;
        }
    };

    struct Case
    {
        const char* name;
        bool first_restores; // else it stores document 3
        bool second_reads;   // else it stores document 3
        std::size_t last;    // the document stored last
    };
    const Case cases[] = {
        {"a backup read beside a stored document", false, true, 3},
        {"a backup read beside a restore", true, true, 2},
        {"a document stored beside a restore", true, false, 3},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(settings->set(std::make_shared<qm4420::Config>(initial)));
        const auto held = std::make_shared<SettingsChangeHeld>(settings);
        store = buildCache(held, config_path);
        ASSERT_TRUE(store->set_config(document(1)));

        held->armed = true;
        std::future<bool> first = std::async(std::launch::async, [&] {
            return c.first_restores ? store->restore_backup(document(2), record)
                                    : store->set_config(document(3));
        });
        ASSERT_TRUE(held->held.wait_arrived()) << c.name;
        cache::settings_and_config read;
        qm_test::TryingThread second([&] {
            if (c.second_reads) {
                read = store->get_backup();
            } else {
                store->set_config(document(3));
            }
        });
        EXPECT_TRUE(second.wait_blocked_or_done()) << c.name;
        held->held.release();
        EXPECT_TRUE(first.get()) << c.name;
        second.join();

        if (c.second_reads) {
            ASSERT_NE(nullptr, read.settings) << c.name;
            ASSERT_NE(nullptr, read.config) << c.name;
            expect_one_pair(*read.settings, *read.config, std::string(c.name) + ", the pair read");
        }
        const auto served = store->get_config();
        ASSERT_NE(nullptr, served) << c.name;
        EXPECT_EQ(c.last, cluster_count(*served)) << c.name;
        const auto stored = settings->get();
        expect_one_pair(*stored, *served, std::string(c.name) + ", at the end");
        EXPECT_EQ(c.first_restores, stored->serial_port() == record->serial_port()) << c.name;
        store.reset();
    }
}

// Every copy is a document of its own: changing one changes nothing stored.
TEST_F(CacheTest, CopiesAreDeep)
{
    build();
    ASSERT_TRUE(store->set_config(make_config(OutputShape{true, 20.0f, 80.0f, 1, 40.0f, clusters(3)})));
    auto copy = store->get_config();
    auto& output = dynamic_cast<VpCfg::CVessix6Output&>(*copy->Outputs[0]);
    output.Dimming.ManualLevel = 99.0f;
    output.DisplayInterfaces.Remove(0u);
    copy->Outputs.Add(core_test::make_output(OutputShape{}));
    const auto again = store->get_config();
    EXPECT_EQ(1u, again->Outputs.size());
    EXPECT_EQ(40.0f, dimming(*again).ManualLevel);
    EXPECT_EQ(3u, dynamic_cast<VpCfg::CVessix6Output&>(*again->Outputs[0]).DisplayInterfaces.size());

    // The loop goes on writing into its own status after storing it.
    auto loop_status = std::make_shared<VpSts::CStatus>();
    auto* output_status = new VpSts::ImageControllerOutput();
    loop_status->Outputs.Add(output_status);
    ASSERT_TRUE(store->set_status(loop_status));
    output_status->ErrorStatus = true;
    loop_status->Outputs.Add(new VpSts::ImageControllerOutput());
    auto served = store->get_status();
    ASSERT_EQ(1u, served->Outputs.size());
    EXPECT_FALSE(dynamic_cast<VpSts::ImageControllerOutput&>(*served->Outputs[0]).ErrorStatus);
    dynamic_cast<VpSts::ImageControllerOutput&>(*served->Outputs[0]).ErrorStatus = true;
    served->Outputs.Clear();
    EXPECT_EQ(1u, store->get_status()->Outputs.size());
    EXPECT_FALSE(dynamic_cast<VpSts::ImageControllerOutput&>(*store->get_status()->Outputs[0]).ErrorStatus);
}

// Each layer stamps its part of the status: system data, the UUID and the
// time of the last configuration change.
// A date as the compiler writes __DATE__ ("Dec 15 2026") in days.
long days_since_epoch(const std::string& date)
{
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::tm parts = {};
    parts.tm_mon = static_cast<int>(months.find(date.substr(0, 3)) / 3);
    std::istringstream(date.substr(3)) >> parts.tm_mday >> parts.tm_year;
    parts.tm_year -= 1900;
    return static_cast<long>(timegm(&parts) / (24 * 60 * 60));
}

TEST_F(CacheTest, StatusCarriesTheStampsOfEveryLayer)
{
    build();
    auto loop_status = std::make_shared<VpSts::CStatus>();
    loop_status->TotalSystemMemoryKB = 1;
    loop_status->FreeSystemMemoryKB = 2;
    loop_status->TotalSystemStorageKB = 3;
    loop_status->FreeSystemStorageKB = 4;
    loop_status->GUID = "loop";
    loop_status->FirmwareVersion = "loop";
    ASSERT_TRUE(store->set_status(loop_status));
    ASSERT_TRUE(store->set_config(make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(1)})));

    const auto status = store->get_status();
    ASSERT_NE(nullptr, status);
    EXPECT_THAT(status->TimeOfDay,
                MatchesRegex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z"));
    EXPECT_THAT(status->Uptime, MatchesRegex("P0DT[0-9]+H[0-9]+M[0-9]+S"));
    EXPECT_THAT(status->FirmwareVersion,
                MatchesRegex("[A-Z][a-z]{2} [ 123][0-9] 20[0-9]{2}-1\\.5\\.0\\.145"));
    EXPECT_EQ(firmware_version(), status->FirmwareVersion);
    EXPECT_EQ(firmware_version(), status->DisplayFirmwareVersion);
    // The cache's build date, which is this test's or, for a build that went
    // on past midnight, the day before or after it.
    const std::string version = firmware_version();
    ASSERT_GT(version.size(), 11u);
    EXPECT_EQ("-" + std::string(service_version), version.substr(11));
    EXPECT_LE(std::abs(days_since_epoch(version.substr(0, 11)) - days_since_epoch(__DATE__)), 1) << version;
    EXPECT_EQ(100000u, status->TotalSystemMemoryKB);
    EXPECT_EQ(100000u, status->FreeSystemMemoryKB);
    EXPECT_EQ(100000u, status->TotalSystemStorageKB);
    EXPECT_EQ(100000u, status->FreeSystemStorageKB);
    const auto stored = settings->get();
    EXPECT_EQ(36u, stored->uuid().size());
    EXPECT_EQ(stored->uuid(), status->GUID);
    EXPECT_FALSE(stored->xml_cfg_modified().empty());
    EXPECT_EQ(stored->xml_cfg_modified(), status->ConfigurationTimestamp);
}

// The uptime counts from the cache's start, not from the copy being made.
TEST_F(CacheTest, UptimeCountsFromTheStartOfTheCache)
{
    build();
    ASSERT_TRUE(store->set_status(std::make_shared<VpSts::CStatus>()));
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const auto status = store->get_status();
    ASSERT_NE(nullptr, status);
    int days = -1;
    int hours = -1;
    int minutes = -1;
    int seconds = -1;
    ASSERT_EQ(4, std::sscanf(status->Uptime.c_str(), "P%dDT%dH%dM%dS", &days, &hours, &minutes, &seconds))
        << status->Uptime;
    EXPECT_GE(((days * 24 + hours) * 60 + minutes) * 60 + seconds, 2) << status->Uptime;
}

TEST(CacheTextsTest, UptimeCountsWholeDaysHoursMinutesAndSeconds)
{
    using std::chrono::seconds;
    const std::pair<long, const char*> cases[] = {
        {0, "P0DT0H0M0S"},
        {59, "P0DT0H0M59S"},
        {3723, "P0DT1H2M3S"},
        {86399, "P0DT23H59M59S"},
        {86400, "P1DT0H0M0S"},
        {90061, "P1DT1H1M1S"},
        {400 * 86400L, "P400DT0H0M0S"},
        {-5, "P0DT0H0M0S"},
    };
    for (const auto& [elapsed, text] : cases) {
        EXPECT_EQ(text, uptime_text(seconds(elapsed))) << elapsed;
    }
    EXPECT_EQ("P0DT0H0M1S", uptime_text(std::chrono::milliseconds(1999)));
}

// After the settings' limits change, copies show the new limits with the
// dimming element marked changed; the stored document and the file keep the
// old values until the next change.
TEST_F(CacheTest, CopiesTakeTheLimitsOfTheSettings)
{
    build();
    const auto config = make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(1)});
    ASSERT_TRUE(store->set_config(config));
    ASSERT_TRUE(file_holds(*config));
    auto changed = settings->get();
    changed->set_min_brightness(30);
    changed->set_max_brightness(70);
    ASSERT_TRUE(settings->set(changed));

    const auto copy = store->get_config();
    EXPECT_EQ(30.0f, dimming(*copy).MinLevel);
    EXPECT_EQ(70.0f, dimming(*copy).MaxLevel);
    EXPECT_EQ(VpCfg::kAllChanged, dimming(*copy).ChangeFlags);
    EXPECT_THAT(store->save_config_to_string(), testing::HasSubstr("<MinLevel>30.0</MinLevel>"));
    store.reset();
    EXPECT_TRUE(file_holds(*config));
}

// Whatever float a stored document holds in its limits (clients are refused
// such limits, but a file saved before they were checked may hold them), the
// settings get a defined whole number: truncated, NaN as 0, out of range
// saturated, and in-range negatives kept modulo 2^32 as stored settings hold
// them.
TEST_F(CacheTest, AbsurdLimitsReachTheSettingsAsDefinedWholeNumbers)
{
    build();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float min_level;
        float max_level;
        std::uint32_t min_brightness;
        std::uint32_t max_brightness;
    };
    const Case cases[] = {
        {-5.0f, 1e30f, 4294967291u, 4294967295u},
        {nan, inf, 0u, 4294967295u},
        {-inf, -1e30f, 2147483648u, 2147483648u},
        {0.9f, 99.94f, 0u, 99u},
    };
    for (const Case& c : cases) {
        const auto config = make_config(OutputShape{true, c.min_level, c.max_level, 0, 50.0f, clusters(1)});
        EXPECT_TRUE(store->set_config(config)) << c.min_level;
        EXPECT_EQ(c.min_brightness, settings->get()->min_brightness()) << c.min_level;
        EXPECT_EQ(c.max_brightness, settings->get()->max_brightness()) << c.max_level;
        ASSERT_NE(nullptr, store->get_config());
    }
}

// Every change is on disk when it is reported stored; the destruction saves
// once more, so a file removed meanwhile is written again.
TEST_F(CacheTest, EveryChangeIsOnDiskWhenItIsReportedStored)
{
    build();
    std::shared_ptr<VpCfg::CConfig> last;
    for (int i = 0; i < 10; ++i) {
        last = make_config(OutputShape{true, 20.0f, 80.0f, 1, static_cast<float>(i), clusters(1 + i % 3)});
        ASSERT_TRUE(store->set_config(last));
        ASSERT_TRUE(file_holds(*last)) << "change " << i;
    }
    EXPECT_EQ(10u, logs->count(TraceLevel::Debug, "saved config.xml to disk"));

    ASSERT_EQ(0, ::unlink(config_path.c_str()));
    store.reset();
    EXPECT_TRUE(file_holds(*last));
    EXPECT_EQ(11u, logs->count(TraceLevel::Debug, "saved config.xml to disk"));
}

// Every way in which a document is stored, with the same new document (or a
// restore record with its settings); each row builds its own call.
struct DocumentChange
{
    const char* name;
    std::function<bool(cache&)> change;
};

std::vector<DocumentChange> every_document_change(const std::shared_ptr<qm4420::Config>& record)
{
    const auto changed = [] { return make_config(OutputShape{true, 30.0f, 70.0f, 0, 50.0f, clusters(2)}); };
    return {
        {"a stored document", [changed](cache& store) { return store.set_config(changed()); }},
        {"a document from its text",
         [changed](cache& store) { return store.parse_config_from_string(text_of(*changed())); }},
        {"a change",
         [](cache& store) {
             return store.update_config([&](const cache::config_reader& read) {
                 auto current = read();
                 dynamic_cast<VpCfg::CVessix6Output&>(*current->Outputs[0]).Dimming.MinLevel = 30.0f;
                 return current;
             });
         }},
        {"a restore", [changed, record](cache& store) { return store.restore_backup(changed(), record); }},
        {"a document without outputs",
         [](cache& store) { return store.set_config(make_config(std::vector<OutputShape>{})); }},
    };
}

// A backup record's settings: other limits, another port and change time,
// and a field this version does not know (15, as a newer version writes it).
std::shared_ptr<qm4420::Config> restore_record(const app_config& settings)
{
    auto record = settings.get();
    record->set_min_brightness(30);
    record->set_max_brightness(70);
    record->set_serial_port("/dev/ttyS5");
    record->set_xml_cfg_modified("2021-12-03T14:05:09Z");
    record->GetReflection()->MutableUnknownFields(record.get())->AddVarint(15, 7);
    return record;
}

// A configuration file that cannot be saved refuses every change of the
// document: the failure is logged, and the document served, the settings
// and both files stay as they were, with nothing left beside the document's
// file; a new start serves the old document. Two causes: a directory holding
// a file at the name the new content is written under, and a disk too full
// for the document (a cap on the size of the files the process writes,
// below the size of any document and above that of the settings).
TEST_F(CacheTest, ChangeWhoseFileCannotBeSavedChangesNothing)
{
    build();
    const auto first = make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(1)});
    ASSERT_TRUE(store->set_config(first));
    const Kept before = kept();
    const std::string temporary = tulvar::atomic_temporary_path(config_path);
    const std::size_t size_cap = text_of(*make_config(std::vector<OutputShape>{})).size() / 2;
    ASSERT_GT(size_cap, 2 * before.settings_file.size());

    for (const bool disk_full : {false, true}) {
        const char* cause = disk_full ? "a full disk" : "a directory at the temporary name";
        std::unique_ptr<qm_test::FileSizeLimit> cap;
        std::vector<std::string> beside = {"config.xml"};
        if (disk_full) {
            cap = std::make_unique<qm_test::FileSizeLimit>(size_cap);
        } else {
            ASSERT_EQ(0, ::mkdir(temporary.c_str(), 0755));
            qm_test::write_bytes(temporary + "/inside", "someone's");
            beside.insert(beside.begin(), ".config.xml.tmp");
        }
        for (const DocumentChange& c : every_document_change(restore_record(*settings))) {
            SCOPED_TRACE(std::string(cause) + ", " + c.name);
            logs->clear();
            EXPECT_FALSE(c.change(*store));
            EXPECT_EQ(1u, logs->count(TraceLevel::Error, "Failed to save config.xml to disk"));
            expect_kept(before);
            EXPECT_TRUE(file_holds(*first));
            EXPECT_EQ(beside, qm_test::directory_entries(dir.file("qm4420.d")));
        }
        if (!disk_full) {
            ASSERT_EQ(0, ::unlink((temporary + "/inside").c_str()));
            ASSERT_EQ(0, ::rmdir(temporary.c_str()));
        }
    }

    store.reset();
    settings = build_app_config(settings_file);
    build();
    expect_kept(before);
    // Once the file can be saved again, the next change is.
    const auto next = make_config(OutputShape{true, 25.0f, 75.0f, 0, 50.0f, clusters(2)});
    EXPECT_TRUE(store->set_config(next));
    EXPECT_TRUE(file_holds(*next));
}

// A settings store that, once armed, puts a directory in place of the
// configuration file just after it saved settings, the file moved aside: the
// change that saved them then cannot put its file in place.
class FileTakenAfterTheSettingsSave : public ForwardingSettings
{
public:
    FileTakenAfterTheSettingsSave(std::shared_ptr<app_config> store, std::string file)
        : ForwardingSettings(std::move(store)), file_(std::move(file))
    {
    }

    bool update(const std::function<bool(qm4420::Config&)>& change) override
    {
        const bool saved = store_->update(change);
        take_file_if_armed(saved);
        return saved;
    }
    bool set(const std::shared_ptr<qm4420::Config>& settings) override
    {
        const bool saved = store_->set(settings);
        take_file_if_armed(saved);
        return saved;
    }

    // Puts the file back in place of the directory.
    void give_file_back() const
    {
        EXPECT_EQ(0, ::unlink((file_ + "/inside").c_str()));
        EXPECT_EQ(0, ::rmdir(file_.c_str()));
        EXPECT_EQ(0, ::rename(aside().c_str(), file_.c_str()));
    }

    std::atomic<bool> armed{false};

private:
    std::string aside() const { return file_ + ".aside"; }
    void take_file_if_armed(bool saved)
    {
        if (saved && armed.exchange(false)) {
            EXPECT_EQ(0, ::rename(file_.c_str(), aside().c_str()));
            EXPECT_EQ(0, ::mkdir(file_.c_str(), 0755));
            qm_test::write_bytes(file_ + "/inside", "someone's");
        }
    }

    const std::string file_;
};

// When the configuration file cannot be put in place after the settings the
// change brings were saved, the settings are put back as they were, in the
// store and in their file, and nothing else changes either.
TEST_F(CacheTest, FileThatCannotBePutInPlacePutsTheSettingsBack)
{
    const auto taken = std::make_shared<FileTakenAfterTheSettingsSave>(settings, config_path);
    store = buildCache(taken, config_path);
    const auto first = make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(1)});
    ASSERT_TRUE(store->set_config(first));
    const Kept before = kept();

    for (const DocumentChange& c : every_document_change(restore_record(*settings))) {
        SCOPED_TRACE(c.name);
        logs->clear();
        taken->armed = true;
        EXPECT_FALSE(c.change(*store));
        EXPECT_FALSE(taken->armed) << "the settings were not saved";
        EXPECT_EQ(1u, logs->count(TraceLevel::Error, "Failed to save config.xml to disk"));
        expect_kept(before);
        taken->give_file_back();
        EXPECT_TRUE(file_holds(*first));
        EXPECT_EQ(std::vector<std::string>{"config.xml"}, qm_test::directory_entries(dir.file("qm4420.d")));
    }
}

// Besides taking the configuration file away after the armed save, lets
// another client's settings change land just after that save, from a thread
// of its own: between the save of the settings a change brings and their
// put-back.
class SettingsChangedAfterTheSave : public FileTakenAfterTheSettingsSave
{
public:
    using FileTakenAfterTheSettingsSave::FileTakenAfterTheSettingsSave;

    bool update(const std::function<bool(qm4420::Config&)>& change) override
    {
        const bool was_armed = armed;
        const bool saved = FileTakenAfterTheSettingsSave::update(change);
        other_client_changes_if(was_armed && saved);
        return saved;
    }
    bool set(const std::shared_ptr<qm4420::Config>& settings) override
    {
        const bool was_armed = armed;
        const bool saved = FileTakenAfterTheSettingsSave::set(settings);
        other_client_changes_if(was_armed && saved);
        return saved;
    }

    // What the other client stores: other limits and another port.
    static void other_client_change(qm4420::Config& settings)
    {
        settings.set_min_brightness(33);
        settings.set_max_brightness(44);
        settings.set_serial_port("/dev/ttyUSB3");
    }

    std::atomic<bool> other_client_stored{false};

private:
    void other_client_changes_if(bool after_the_armed_save)
    {
        if (!after_the_armed_save) {
            return;
        }
        std::thread([this] {
            other_client_stored = store_->update([](qm4420::Config& settings) {
                other_client_change(settings);
                return true;
            });
        }).join();
    }
};

// When the configuration file cannot be put in place and, after the change
// saved its settings, another client stored a settings change, the put-back
// keeps what the other client stored and puts back only what nobody else
// stored since (here the change time): in the store, in the settings file
// and after a new start. The document served is still the one stored
// before, with the other client's limits.
TEST_F(CacheTest, PutBackKeepsASettingsChangeStoredMeanwhile)
{
    const auto first = make_config(OutputShape{true, 5.0f, 90.0f, 0, 50.0f, clusters(1)});
    build();
    ASSERT_TRUE(store->set_config(first));
    store.reset();

    for (const DocumentChange& c : every_document_change(restore_record(*settings))) {
        SCOPED_TRACE(c.name);
        // Every change starts from the same settings, with a change time that
        // no change writes.
        ASSERT_TRUE(settings->update([](qm4420::Config& stored) {
            stored.set_min_brightness(5);
            stored.set_max_brightness(90);
            stored.set_serial_port("/dev/ttyACM0");
            stored.set_xml_cfg_modified("2020-01-02T03:04:05Z");
            return true;
        }));
        qm4420::Config expected = *settings->get();
        SettingsChangedAfterTheSave::other_client_change(expected);
        auto meanwhile = std::make_shared<SettingsChangedAfterTheSave>(settings, config_path);
        store = buildCache(meanwhile, config_path);
        const auto expect_served_and_stored = [&](const char* when) {
            EXPECT_EQ(expected.ShortDebugString(), settings->get()->ShortDebugString()) << when;
            const auto served = store->get_config();
            ASSERT_NE(nullptr, served) << when;
            EXPECT_EQ(1u, cluster_count(*served)) << when;
            EXPECT_EQ(33.0f, dimming(*served).MinLevel) << when;
            EXPECT_EQ(44.0f, dimming(*served).MaxLevel) << when;
        };

        const std::string file_before = read_bytes(config_path);
        meanwhile->armed = true;
        logs->clear();
        EXPECT_FALSE(c.change(*store));
        EXPECT_TRUE(meanwhile->other_client_stored) << "the other client's change did not land in between";
        EXPECT_EQ(1u, logs->count(TraceLevel::Error, "Failed to save config.xml to disk"));
        expect_served_and_stored("at once");
        EXPECT_EQ(expected.ShortDebugString(), build_app_config(settings_file)->get()->ShortDebugString())
            << "in the settings file";
        meanwhile->give_file_back();
        EXPECT_EQ(file_before, read_bytes(config_path));

        store.reset();
        meanwhile.reset();
        settings.reset();
        settings = build_app_config(settings_file);
        build();
        expect_served_and_stored("after a new start");
        store.reset();
    }
}

// Holds the saves of one file at their last step, before the file is put in
// place, until release() or the end of the scope.
class HeldSaves
{
public:
    explicit HeldSaves(const std::string& file)
    {
        set(step_, file);
        tulvar::tulvar_internal::set_placing_hook(&hold);
    }
    ~HeldSaves()
    {
        release();
        tulvar::tulvar_internal::set_placing_hook(nullptr);
        set(nullptr, "");
    }
    HeldSaves(const HeldSaves&) = delete;
    HeldSaves& operator=(const HeldSaves&) = delete;

    // Whether a save came to that step within the time.
    bool wait_arrived() { return step_->wait_arrived(); }
    void release() { step_->release(); }

private:
    struct Held
    {
        std::mutex mutex;
        std::shared_ptr<qm_test::HeldStep> step;
        std::string file;
    };
    static Held& held()
    {
        static Held now;
        return now;
    }
    static void set(std::shared_ptr<qm_test::HeldStep> step, const std::string& file)
    {
        std::lock_guard<std::mutex> lock(held().mutex);
        held().step = std::move(step);
        held().file = file;
    }
    // The saving thread keeps the step it waits in, whatever the test does.
    static void hold(const std::string& target)
    {
        std::shared_ptr<qm_test::HeldStep> step;
        {
            std::lock_guard<std::mutex> lock(held().mutex);
            if (target == held().file) {
                step = held().step;
            }
        }
        if (step) {
            step->arrive_and_wait();
        }
    }

    const std::shared_ptr<qm_test::HeldStep> step_ = std::make_shared<qm_test::HeldStep>();
};

// A change is reported stored only once its file holds it, and the document
// is served from then on, not before. While its save cannot finish (it is
// held before the new content leaves its temporary name), readers of both
// documents and of the backup, and the status's writer, go on and see the
// old document; another change waits its turn, and is stored after it.
TEST_F(CacheTest, ReadersGoOnWhileAChangeIsSavedAndSeeItOnlyOnceSaved)
{
    build();
    const auto first = make_config(OutputShape{true, 20.0f, 80.0f, 0, 50.0f, clusters(1)});
    ASSERT_TRUE(store->set_config(first));
    const std::string served_before = store->save_config_to_string();

    HeldSaves held(config_path);
    const auto second = make_config(OutputShape{true, 21.0f, 80.0f, 0, 50.0f, clusters(2)});
    std::future<bool> saving = std::async(std::launch::async, [&] { return store->set_config(second); });
    ASSERT_TRUE(held.wait_arrived()) << "the change never started its save";

    auto reads = std::async(std::launch::async, [&] {
        bool same = store->save_config_to_string() == served_before;
        const auto backup = store->get_backup();
        same = backup.config && text_of(*backup.config) == served_before && same;
        same = store->set_status(std::make_shared<VpSts::CStatus>()) && same;
        return store->get_status() != nullptr && same;
    });
    const bool finished = reads.wait_for(qm_test::kHangGuard) == std::future_status::ready;
    const auto last = make_config(OutputShape{true, 22.0f, 80.0f, 0, 50.0f, clusters(3)});
    qm_test::TryingThread next([&] { store->set_config(last); });
    const bool next_waits = next.wait_blocked_or_done() && !next.done();
    const bool answered_before_saved = saving.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    const bool file_had_it = file_holds(*second);
    held.release();
    ASSERT_TRUE(finished) << "a reader waited for the save";
    EXPECT_TRUE(reads.get()) << "a reader saw the document before its file held it";
    EXPECT_FALSE(answered_before_saved) << "the change was reported before its file held it";
    EXPECT_FALSE(file_had_it);
    EXPECT_TRUE(next_waits) << "another change did not wait for the one being saved";
    EXPECT_TRUE(saving.get());
    next.join();
    EXPECT_TRUE(file_holds(*last));
    EXPECT_EQ(3u, cluster_count(*store->get_config()));
}

} // namespace
