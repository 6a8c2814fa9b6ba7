// Documents whose stored form would be larger than a configuration body may
// be: the configuration PUT, the restore of a backup and the dimming PUT
// refuse them with nothing changed.
#include "route_server.h"

#include "config/config_root.h"
#include "service.pb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using route_test::request;

namespace {

// Empty outputs of the image controller's type numbered from 1: each is
// stored about twenty times as long as its text, so these 1 MiB are stored
// as more than 16 MiB.
std::string empty_outputs()
{
    std::string text = "<Config xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><Outputs>";
    for (unsigned i = 1; text.size() < 1024 * 1024; ++i) {
        text += "<Output number=\"" + std::to_string(i) + "\" xsi:type=\"ImageControllerType\"/>";
    }
    return text + "</Outputs></Config>";
}

// `count` brightness limiters with every value left to its default: each is
// stored about ten times as long as its text.
std::string dimming_with_limiters(unsigned count)
{
    std::string text = "<Dimming><BrightnessLimiters>";
    for (unsigned i = 0; i < count; ++i) {
        text += "<BrightnessLimiter/>";
    }
    return text + "</BrightnessLimiters></Dimming>";
}

class StoredForm : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
    }

    route_test::Reply put(const std::string& operation, const std::string& body) const
    {
        return request("PUT", server.url("/quellorn/syscontrol/1.0/" + operation), {}, body);
    }
    route_test::Reply put_dimming(const std::string& body) const
    {
        return put("configuration/output/0/dimming", body);
    }

    // The sample configuration with a description of `length` bytes.
    static std::shared_ptr<VpCfg::CConfig> described(std::size_t length)
    {
        const std::string sample = route_test::sample_config();
        auto config = std::make_shared<VpCfg::CConfig>();
        EXPECT_EQ(0, config->Load(sample.data(), static_cast<unsigned>(sample.size())));
        config->Description = std::string(length, 'd');
        return config;
    }

    // Stores the sample configuration with a description that makes the
    // stored form, as the configuration GET serves it, `size` bytes.
    void store_described_as(std::size_t size)
    {
        ASSERT_TRUE(server.documents->set_config(described(1)));
        const std::size_t short_form = server.documents->save_config_to_string().size();
        ASSERT_TRUE(server.documents->set_config(described(1 + size - short_form)));
        ASSERT_EQ(size, server.documents->save_config_to_string().size());
    }

    // What a refused request leaves as it was: the document served and the
    // settings, with no change of either announced.
    struct Kept
    {
        std::string served;
        qm4420::Config settings;
    };
    Kept kept() const { return {server.documents->save_config_to_string(), *server.settings->get()}; }
    void expect_kept(const Kept& before, const std::string& what) const
    {
        // Compared with ==: a failure message listing the differences of
        // texts this long would take very long.
        EXPECT_TRUE(before.served == server.documents->save_config_to_string()) << what;
        server.expect_unchanged(before.settings, what);
        EXPECT_FALSE(server.config_changed->take()) << what;
    }

    route_test::RouteServer server;
};

} // namespace

// A configuration PUT and a restore of empty outputs, whose stored form
// passes the limit, are answered 400 with nothing changed; the same record
// with a small document is restored.
TEST_F(StoredForm, ConfigurationAndRestoreOfEmptyOutputsAreRefused)
{
    const std::string outputs = empty_outputs();
    const Kept before = kept();
    EXPECT_EQ(put("configuration", outputs).status, 400);
    expect_kept(before, "configuration PUT");

    qm4420::Backup record;
    record.mutable_config()->set_serial_port("/dev/ttyS3");
    record.set_xml(outputs);
    EXPECT_EQ(request("PUT", server.url("/qm4420/backup"), {"Content-Type: application/x-protobuf"},
                      record.SerializeAsString())
                  .status,
              400);
    expect_kept(before, "restore");

    record.set_xml(route_test::sample_config(20.0f, 80.0f, 1));
    EXPECT_EQ(request("PUT", server.url("/qm4420/backup"), {"Content-Type: application/x-protobuf"},
                      record.SerializeAsString())
                  .status,
              200);
    EXPECT_EQ("/dev/ttyS3", server.settings->get()->serial_port());
}

// A dimming change that takes the stored form past the limit is refused with
// nothing changed; one that keeps it within is stored.
TEST_F(StoredForm, DimmingChangeMayNotTakeTheStoredFormPastTheLimit)
{
    store_described_as(config_document_limit - 1000);
    const Kept before = kept();
    EXPECT_EQ(put_dimming(dimming_with_limiters(20)).status, 400);
    expect_kept(before, "dimming PUT");

    EXPECT_EQ(put_dimming(dimming_with_limiters(1)).status, 200);
    EXPECT_TRUE(server.config_changed->take());
    const std::size_t stored = server.documents->save_config_to_string().size();
    EXPECT_GT(stored, config_document_limit - 1000);
    EXPECT_LE(stored, config_document_limit);
}

// What a dimming change stores reaches the file too, not only the document
// served: the file is written from the text the check of the stored form
// wrote of the changed document.
TEST_F(StoredForm, DimmingChangeIsSavedToTheFile)
{
    ASSERT_EQ(
        put_dimming("<Dimming><ManualLevel>33</ManualLevel>" + dimming_with_limiters(3).substr(9)).status,
        200);
    const std::string path = server.dir.file("config.xml");
    VpCfg::CConfig saved;
    ASSERT_EQ(0, saved.Load(path.c_str()));
    const auto& dimming = dynamic_cast<const VpCfg::CVessix6Output&>(*saved.Outputs[0]).Dimming;
    EXPECT_EQ(33.0f, dimming.ManualLevel);
    EXPECT_EQ(3u, dimming.BrightnessLimiters.Limiters.size());
    EXPECT_TRUE(server.documents->save_config_to_string().find("<ManualLevel>33.0</ManualLevel>") !=
                std::string::npos);
}

// A document stored larger than the limit before (a file written so) keeps
// taking dimming changes.
TEST_F(StoredForm, DocumentStoredLargerKeepsTakingDimmingChanges)
{
    ASSERT_TRUE(server.documents->set_config(described(config_document_limit + 1)));
    EXPECT_EQ(put_dimming("<Dimming><ManualLevel>33</ManualLevel></Dimming>").status, 200);
    EXPECT_EQ(put_dimming(dimming_with_limiters(20)).status, 200);
    EXPECT_GT(server.documents->save_config_to_string().size(), config_document_limit + 1000);
}
