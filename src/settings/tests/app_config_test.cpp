// The settings store over a settings file in a temporary directory.
#include "settings/app_config.h"

#include "qm_test/command_output.h"
#include "qm_test/file_bytes.h"
#include "qm_test/log_capture.h"
#include "qm_test/process_limits.h"
#include "qm_test/temp_dir.h"
#include "settings/proto_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// The settings a fresh store is expected to hand out, built field by field so tests can compare
// whole serialized messages; the uuid is a parameter because each new store makes its own.
std::shared_ptr<qm4420::Config> defaults_with_uuid(const std::string& uuid)
{
    auto config = std::make_shared<qm4420::Config>();
    config->set_rev(1);
    config->set_serial_port("/dev/ttyACM0");
    config->set_timeout_milliseconds(1000);
    config->set_retries(2);
    config->set_min_brightness(20);
    config->set_max_brightness(80);
    config->set_uuid(uuid);
    return config;
}

// Accepts only lowercase hex in the 8-4-4-4-12 form, with version digit 4 and a variant digit of
// 8, 9, a or b, so uppercase or braced text fails.
bool is_v4_uuid(const std::string& text)
{
    static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(text, form);
}

// Gives 0 when stat fails. Tests compare inodes before and after an action: a different inode
// means the path now names a new file, which shows the file was rewritten.
ino_t inode_of(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each test gets its own temporary directory and a log capture at Extreme level, so the log lines
// a test expects can be compared in full; stored() reads the file back without going through any
// store.
class SettingsStore : public ::testing::Test
{
protected:
    using Level = tulvar::TraceLevel;
    // The exact texts the store logs: saves at Debug, failures at Error, default use at Verbose.
    // Tests compare whole log lines, so changing a message breaks them.
    static constexpr const char* saved = "saved config to disk";
    static constexpr const char* save_failed = "Failed to save config to disk";
    static constexpr const char* defaults_used = "using the default configuration";

    qm_test::ScopedLogCapture log{tulvar::TraceLevel::Extreme, "settings_tests"};
    qm_test::TempDir dir{"qm4420-settings"};
    // Not created here, so each test decides whether the file exists before it builds a store.
    const std::string path = dir.file("qm4420.conf");

    std::shared_ptr<qm4420::Config> stored() { return load_as<qm4420::Config>(path); }
};

TEST_F(SettingsStore, UnusableFileIsReplacedByDefaultsWithNewUuid)
{
    // size is the number of bytes written from contents. A nullptr contents writes no file at all,
    // which is a different case from an empty file.
    struct Case
    {
        const char* name;
        const char* contents; // nullptr: no file
        size_t size;
    };
    const Case cases[] = {
        {"missing", nullptr, 0},
        {"empty", "", 0},
        {"lone byte", "\x0a", 1},
        {"uuid not utf-8", "\x10\x01\x3a\x01\xff", 5},
    };
    for (const auto& c : cases) {
        // Clears whatever the previous case left, so each case starts from its own bytes only; on
        // the first round there is no file, and remove simply fails.
        std::remove(path.c_str());
        if (c.contents) {
            qm_test::write_bytes(path, std::string(c.contents, c.size));
        }
        // Cleared so that only this build's lines count: exactly one Verbose line about the
        // defaults, then one Debug save line.
        log->clear();
        auto store = build_app_config(path);
        EXPECT_EQ(log->lines(), (std::vector<qm_test::CaptureLog::Line>{{Level::Verbose, defaults_used},
                                                                        {Level::Debug, saved}}))
            << c.name;
        const auto settings = store->get();
        EXPECT_TRUE(is_v4_uuid(settings->uuid())) << c.name << ": " << settings->uuid();
        // The whole message equals the defaults plus the generated uuid, so nothing from the
        // unusable file survives into the settings.
        EXPECT_EQ(settings->SerializeAsString(), defaults_with_uuid(settings->uuid())->SerializeAsString())
            << c.name;
        EXPECT_FALSE(store->enabled()) << c.name;
        // The file now holds exactly the settings handed out, so the next load would take it
        // without change.
        EXPECT_EQ(stored()->SerializeAsString(), settings->SerializeAsString()) << c.name;
    }
}

// The first store is destroyed before the second is built, so the second reads what the first
// saved and keeps its uuid. A store in another directory gets a different uuid, which shows the
// uuid is generated and not fixed.
TEST_F(SettingsStore, UuidIsMadeOnceAndKept)
{
    std::string first;
    {
        auto store = build_app_config(path);
        first = store->get()->uuid();
    }
    EXPECT_EQ(build_app_config(path)->get()->uuid(), first);

    qm_test::TempDir other;
    EXPECT_NE(build_app_config(other.file("qm4420.conf"))->get()->uuid(), first);
}

// Values a check might reject (minimum above maximum, zero retries, a uuid that is not a UUID)
// load unchanged. A file that has a uuid is neither checked nor rewritten, as the unchanged inode
// and the empty log show.
TEST_F(SettingsStore, FileWithUuidIsTakenAsItIsWithoutWriting)
{
    auto settings = std::make_shared<qm4420::Config>();
    settings->set_enabled(true);
    settings->set_retries(0);
    settings->set_min_brightness(90);
    settings->set_max_brightness(10);
    settings->set_uuid("not checked");
    save_as(settings, path);
    const ino_t before = inode_of(path);

    auto store = build_app_config(path);
    EXPECT_TRUE(store->enabled());
    EXPECT_EQ(store->get()->SerializeAsString(), settings->SerializeAsString());
    EXPECT_EQ(inode_of(path), before) << "the file was rewritten";
    EXPECT_TRUE(log->lines().empty());
}

// A file without a uuid keeps its other values and gains only a uuid. The file is saved once, and
// no Verbose line appears because the defaults are not used.
TEST_F(SettingsStore, FileWithoutUuidKeepsItsValuesAndGainsOne)
{
    auto settings = std::make_shared<qm4420::Config>();
    settings->set_rev(7);
    settings->set_serial_port("/dev/ttyS3");
    save_as(settings, path);

    auto store = build_app_config(path);
    EXPECT_EQ(log->lines(), (std::vector<qm_test::CaptureLog::Line>{{Level::Debug, saved}}));
    const auto loaded = store->get();
    EXPECT_TRUE(is_v4_uuid(loaded->uuid()));
    settings->set_uuid(loaded->uuid());
    EXPECT_EQ(loaded->SerializeAsString(), settings->SerializeAsString());
    EXPECT_EQ(stored()->SerializeAsString(), settings->SerializeAsString());
}

TEST_F(SettingsStore, GetHandsOutIndependentCopies)
{
    auto store = build_app_config(path);
    auto a = store->get();
    auto b = store->get();
    EXPECT_NE(a.get(), b.get());
    a->set_serial_port("/dev/changed");
    EXPECT_EQ(b->serial_port(), "/dev/ttyACM0");
    EXPECT_EQ(store->get()->serial_port(), "/dev/ttyACM0");
}

// set writes the file before it returns, as the single save line and the file's contents checked
// right after it show.
TEST_F(SettingsStore, SetStoresAndSavesAtOnce)
{
    auto store = build_app_config(path);
    auto settings = store->get();
    settings->set_enabled(true);
    settings->set_xml_cfg_modified("2026-12-12T19:00:00Z");
    log->clear();
    EXPECT_TRUE(store->set(settings));
    EXPECT_EQ(log->lines(), (std::vector<qm_test::CaptureLog::Line>{{Level::Debug, saved}}));
    EXPECT_TRUE(store->enabled());
    EXPECT_EQ(stored()->SerializeAsString(), settings->SerializeAsString());

    // The caller's message is not the stored one.
    settings->set_enabled(false);
    settings->set_serial_port("/dev/behind-the-back");
    EXPECT_TRUE(store->enabled());
    EXPECT_EQ(store->get()->serial_port(), "/dev/ttyACM0");

    // Storing the same settings again still rewrites the file.
    const ino_t before = inode_of(path);
    log->clear();
    EXPECT_TRUE(store->set(store->get()));
    EXPECT_EQ(log->lines(), (std::vector<qm_test::CaptureLog::Line>{{Level::Debug, saved}}));
    EXPECT_NE(inode_of(path), before) << "the file was not rewritten";

    // Destroying the store first lets its closing save finish, so the reload reads what that save
    // wrote.
    store.reset();
    auto reloaded = build_app_config(path);
    EXPECT_TRUE(reloaded->enabled());
    EXPECT_EQ(reloaded->get()->xml_cfg_modified(), "2026-12-12T19:00:00Z");
}

// A cleared uuid is stored and saved as it is; only the next load sees that it is missing and
// makes a new one, different from the uuid that was cleared.
TEST_F(SettingsStore, SetWithoutUuidSavesWithoutOneAndNextLoadMakesOne)
{
    auto store = build_app_config(path);
    const std::string old_uuid = store->get()->uuid();
    auto settings = store->get();
    settings->clear_uuid();
    settings->set_rev(5);
    EXPECT_TRUE(store->set(settings));
    EXPECT_EQ(store->get()->uuid(), "");
    EXPECT_EQ(stored()->uuid(), "");
    store.reset();

    const auto reloaded = build_app_config(path)->get();
    EXPECT_EQ(reloaded->rev(), 5);
    EXPECT_TRUE(is_v4_uuid(reloaded->uuid()));
    EXPECT_NE(reloaded->uuid(), old_uuid);
}

TEST_F(SettingsStore, DestructionSavesOnceMore)
{
    auto store = build_app_config(path);
    const auto settings = store->get();
    // With the file deleted, stored() can only find a file if the store's destructor writes one.
    std::remove(path.c_str());
    store.reset();
    EXPECT_EQ(stored()->SerializeAsString(), settings->SerializeAsString());
}

TEST_F(SettingsStore, FileDecodesWithTheSchemaAlone)
{
    auto store = build_app_config(path);
    auto settings = store->get();
    settings->set_enabled(true);
    settings->set_uuid("0b8c3c8e-5f4e-4d7a-9a43-2f0c1b9e6d11");
    settings->set_xml_cfg_modified("2026-12-12T19:00:00Z");
    ASSERT_TRUE(store->set(settings));

    // QM_SOURCE_DIR must be defined at build time and protoc must be on the PATH. The schema
    // decode fixes the field names; the raw decode fixes their numbers.
    const std::string schema = std::string(QM_SOURCE_DIR) + "/proto";
    EXPECT_EQ(qm_test::command_output("protoc --decode=qm4420.Config -I '" + schema + "' service.proto < '" +
                                      path + "'"),
              "rev: 1\n"
              "enabled: true\n"
              "serial_port: \"/dev/ttyACM0\"\n"
              "timeout_milliseconds: 1000\n"
              "retries: 2\n"
              "uuid: \"0b8c3c8e-5f4e-4d7a-9a43-2f0c1b9e6d11\"\n"
              "xml_cfg_modified: \"2026-12-12T19:00:00Z\"\n"
              "min_brightness: 20\n"
              "max_brightness: 80\n");
    // The field numbers, read without any schema.
    EXPECT_EQ(qm_test::command_output("protoc --decode_raw < '" + path + "'"),
              "1: 1\n"
              "2: 1\n"
              "3: \"/dev/ttyACM0\"\n"
              "5: 1000\n"
              "6: 2\n"
              "7: \"0b8c3c8e-5f4e-4d7a-9a43-2f0c1b9e6d11\"\n"
              "8: \"2026-12-12T19:00:00Z\"\n"
              "9: 20\n"
              "10: 80\n");
}

TEST_F(SettingsStore, SettingsFileIsCreatedReadableByAll)
{
    {
        // Even with a umask that would strip all group and other bits, the file ends up 0644, so
        // its mode does not follow the umask. The scope restores the umask before the check.
        qm_test::UmaskScope scope(077);
        build_app_config(path);
    }
    struct stat st
    {
    };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SettingsStore, FailedSaveKeepsTheStoredSettingsAndTheOldFileWhole)
{
    auto store = build_app_config(path);
    const std::string before = qm_test::read_bytes(path);
    const auto stored_before = store->get();
    auto settings = store->get();
    settings->set_enabled(true);
    // An 8192-byte port makes the serialized settings larger than the 1024-byte limit below, so
    // the write fails partway.
    settings->set_serial_port(std::string(8192, 'p'));
    log->clear();
    {
        qm_test::FileSizeLimit limit(1024);
        EXPECT_FALSE(store->set(settings));
    }
    EXPECT_EQ(log->lines(), (std::vector<qm_test::CaptureLog::Line>{{Level::Error, save_failed}}));
    EXPECT_FALSE(store->enabled());
    EXPECT_EQ(store->get()->SerializeAsString(), stored_before->SerializeAsString());
    // The old bytes are still there, so a failed save must not have touched the file at path.
    EXPECT_EQ(qm_test::read_bytes(path), before);
}

TEST_F(SettingsStore, StoreGoesOnWhenTheFileCannotBeMade)
{
    // Two paths that cannot be written: one where a directory already stands, and one whose parent
    // directory does not exist.
    for (const auto& target : {dir.file("taken"), dir.file("no-such-dir/qm4420.conf")}) {
        // Runs every round; on the second round mkdir fails because the directory exists, and that
        // failure is ignored.
        mkdir(dir.file("taken").c_str(), 0755);
        log->clear();
        auto store = build_app_config(target);
        auto settings = store->get();
        EXPECT_TRUE(is_v4_uuid(settings->uuid())) << target;
        settings->set_retries(9);
        EXPECT_FALSE(store->set(settings)) << target;
        // 2 is the default retries value, so the failed set left the defaults in place.
        EXPECT_EQ(store->get()->retries(), 2u) << target << ": the defaults stay in use";
        store.reset();
        // One failed save each from loading (after the defaults were made), from set, and from
        // destruction; no save ever succeeds.
        EXPECT_EQ(log->count(Level::Error, save_failed), 3u) << target << ": loading, set and destruction";
        EXPECT_EQ(log->count(Level::Debug, saved), 0u) << target;
    }
}

TEST_F(SettingsStore, ConcurrentGetAndSetSeeWholeSettings)
{
    auto store = build_app_config(path);
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                auto settings = store->get();
                // Every writer keeps rev and retries equal and enabled set
                // exactly when they are odd.
                if (settings->rev() != static_cast<int>(settings->retries()) && settings->retries() != 2) {
                    // The defaults have rev 1 and retries 2, hence the exemption for retries of 2.
                    // Any other mismatch means a get saw part of one set and part of another.
                    torn = true;
                }
                // Values run 0 to 19, 100 to 119, 200 to 219 and 300 to 319, so each write by each
                // thread is distinct.
                const int value = t * 100 + i;
                settings->set_rev(value);
                settings->set_retries(value);
                settings->set_enabled(value % 2 == 1);
                store->set(settings);
                // Called under the same contention so it runs alongside set; its result is not
                // checked here.
                store->enabled();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(torn);
    const auto last = store->get();
    EXPECT_EQ(last->rev(), static_cast<int>(last->retries()));
    // enabled() must match the last stored settings, so it changes together with them in one set.
    EXPECT_EQ(store->enabled(), last->rev() % 2 == 1);
    EXPECT_EQ(stored()->SerializeAsString(), last->SerializeAsString());
}

} // namespace
