// Documents of the shapes that cost libxml2 far more than their size, sent
// to each route that parses one (configuration, dimming, backup restore):
// each is refused with 400 and nothing changes. Without the bounds of the
// parse each would take seconds to be answered (a dimming change holds every
// other change meanwhile).
#include "route_server.h"

#include "qm_test/costly_xml.h"
#include "routes/request_body.h"
#include "service.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using route_test::request;

namespace {

// The shapes under `root`, each as large as a body of at most `limit` bytes
// lets it be where its cost grows with its size.
std::vector<std::pair<std::string, std::string>> costly_documents(const std::string& root, long long limit)
{
    const bool large = limit > 2 * 1024 * 1024;
    std::vector<std::pair<std::string, std::string>> shapes = {
        {"attributes on one element", qm_test::many_attributes(root, 80000)},
        {"attributes on one element, in UTF-16 declared in ASCII",
         qm_test::declared_utf16le(qm_test::many_attributes(root, large ? 500000 : 40000))},
        {"attribute defaults", qm_test::attribute_defaults(root, 4000, 2000)},
        {"namespace declarations in scope",
         qm_test::namespaces_in_scope(root, 150, 150, large ? 300000 : 60000)},
        {"distinct names", qm_test::distinct_names(root, large ? 900000 : 90000)},
        {"error, then attribute defaults", qm_test::defaults_declaration("", 4000) + "<" + root + ">" +
                                               std::string(2000 * 4, ' ') + "</" + root + ">"},
    };
    // Past what libxml2 reads of one value or builds of one text, which only
    // the configuration's body leaves room for: libxml2 would read the rest
    // of the value on unseen, or take the text in part.
    const std::size_t longest = 10000000;
    if (large) {
        shapes.emplace_back("attribute value past libxml2's longest, holding processing instructions",
                            qm_test::long_value_with_instructions(root, longest + 1, 6 * 1024 * 1024));
        shapes.emplace_back("text past libxml2's longest, two halves around a reference",
                            qm_test::split_text(root, longest / 2 + 1));
    }
    return shapes;
}

class DocumentShapes : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
        settings_before = *server.settings->get();
        xml_before = server.documents->save_config_to_string();
    }

    // Sends the body and checks it is refused and changes nothing.
    void expect_refused(const std::string& path, const std::vector<std::string>& headers,
                        const std::string& body, long long limit, const std::string& what)
    {
        ASSERT_LE(static_cast<long long>(body.size()), limit) << what;
        EXPECT_EQ(request("PUT", server.url(path), headers, body).status, 400) << what;
        EXPECT_EQ(server.documents->save_config_to_string(), xml_before) << what;
        server.expect_unchanged(settings_before, what);
        EXPECT_FALSE(server.config_changed->take()) << what;
    }

    route_test::RouteServer server;
    qm4420::Config settings_before;
    std::string xml_before;
};

TEST_F(DocumentShapes, ConfigurationPutRefusesEachShape)
{
    for (const auto& shape : costly_documents("Config", document_body_limit))
        expect_refused("/quellorn/syscontrol/1.0/configuration", {}, shape.second, document_body_limit,
                       shape.first);
}

TEST_F(DocumentShapes, DimmingPutRefusesEachShape)
{
    for (const auto& shape : costly_documents("Dimming", settings_body_limit))
        expect_refused("/quellorn/syscontrol/1.0/configuration/output/0/dimming", {}, shape.second,
                       settings_body_limit, shape.first);
}

TEST_F(DocumentShapes, BackupRestoreRefusesEachShape)
{
    for (const auto& shape : costly_documents("Config", document_body_limit)) {
        qm4420::Backup record;
        *record.mutable_config() = settings_before;
        record.set_xml(shape.second);
        expect_refused("/qm4420/backup", {"Content-Type: application/x-protobuf"}, record.SerializeAsString(),
                       document_body_limit, shape.first);
    }
}

} // namespace
