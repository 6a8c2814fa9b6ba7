// Optional schema validation (TextInvalid and FileInvalid), loads from several
// threads at once, and a save still running while the process exits.

#include "config/address_list.h"
#include "config/config_root.h"
#include "config/dimming.h"
#include "test_support.h"
#include "xml/document.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The schema allows only an Addresses root in the library's namespace. It holds any number of
// string Address elements, each with an optional unsigned number attribute.
std::string schema()
{
    return std::string("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"") +
           vpxml::kNamespaceUri +
           "\" elementFormDefault=\"qualified\">"
           "<xs:element name=\"Addresses\"><xs:complexType><xs:sequence>"
           "<xs:element name=\"Address\" minOccurs=\"0\" maxOccurs=\"unbounded\"><xs:complexType>"
           "<xs:simpleContent><xs:extension base=\"xs:string\">"
           "<xs:attribute name=\"number\" type=\"xs:unsignedInt\"/>"
           "</xs:extension></xs:simpleContent></xs:complexType></xs:element>"
           "</xs:sequence></xs:complexType></xs:element></xs:schema>";
}

TEST(Schema, ValidationCodesFromMemoryAndFile)
{
    vpcfg_test::TempDir dir;
    vpcfg_test::write_file(dir.file("addresses.xsd"), schema());
    VpCfg::CAddressList list;
    // UpdateSchema returns 0 once the schema file has been read. From then on, every load of this
    // list is validated.
    ASSERT_EQ(list.UpdateSchema(dir.file("addresses.xsd").c_str()), 0);

    const std::string valid = std::string("<Addresses xmlns=\"") + vpxml::kNamespaceUri +
                              "\"><Address number=\"1\">a</Address></Addresses>";
    // This text breaks the schema twice: -1 is not an unsigned int, and Other is not an allowed
    // child.
    const std::string invalid = std::string("<Addresses xmlns=\"") + vpxml::kNamespaceUri +
                                "\"><Address number=\"-1\">b</Address><Other/></Addresses>";
    // Validation errors are printed to stderr, so stderr is captured and thrown away to keep the
    // test output quiet.
    testing::internal::CaptureStderr();
    EXPECT_EQ(vpcfg_test::load(list, valid), 0);
    EXPECT_EQ(vpcfg_test::load(list, invalid), VpCfg::ResultCode::TextInvalid);
    vpcfg_test::write_file(dir.file("invalid.xml"), invalid);
    // The same invalid text gives TextInvalid from memory but FileInvalid from a file.
    EXPECT_EQ(list.Load(dir.file("invalid.xml").c_str()), VpCfg::ResultCode::FileInvalid);
    testing::internal::GetCapturedStderr();
    // Both rejected loads leave the list exactly as the valid load made it, with the single
    // address "a".
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Text, "a");
    // What the list writes is valid against the schema.
    EXPECT_EQ(vpcfg_test::load(list, vpcfg_test::text_of(list)), 0);

    list.ClearSchema();
    // After ClearSchema, no validation is done, so the invalid text loads.
    EXPECT_EQ(vpcfg_test::load(list, invalid), 0);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A missing schema file makes UpdateSchema return -1 and print the parse message on stdout.
    EXPECT_EQ(list.UpdateSchema(dir.file("missing.xsd").c_str()), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: could not parse schema from memory");
    EXPECT_EQ(vpcfg_test::load(list, invalid), 0) << "a failed schema leaves validation off";
}

// Both a copy-constructed and an assigned limiter load text that the original's schema rejects, so
// the schema is not carried over to either.
TEST(Schema, CopiesNeverShareTheSchema)
{
    vpcfg_test::TempDir dir;
    vpcfg_test::write_file(dir.file("addresses.xsd"), schema());
    VpCfg::CBrightnessLimiter limiter;
    ASSERT_EQ(limiter.UpdateSchema(dir.file("addresses.xsd").c_str()), 0);
    const std::string text = "<BrightnessLimiter><Name>a</Name></BrightnessLimiter>";
    testing::internal::CaptureStderr();
    {
        VpCfg::CBrightnessLimiter copy(limiter);
        VpCfg::CBrightnessLimiter assigned;
        assigned = limiter;
        // The copies validate nothing and clearing them leaves the original's schema.
        EXPECT_EQ(vpcfg_test::load(copy, text), 0);
        EXPECT_EQ(vpcfg_test::load(assigned, text), 0);
        copy.ClearSchema();
        assigned.ClearSchema();
    }
    // Clearing the copies' schemas did not touch the original, which still rejects text that does
    // not match the Addresses schema.
    EXPECT_EQ(vpcfg_test::load(limiter, text), VpCfg::ResultCode::TextInvalid);
    testing::internal::GetCapturedStderr();
    limiter.ClearSchema();
    EXPECT_EQ(vpcfg_test::load(limiter, text), 0);
}

TEST(Schema, AnElementFreesItsSchemaWithItself)
{
    vpcfg_test::TempDir dir;
    vpcfg_test::write_file(dir.file("addresses.xsd"), schema());
    {
        VpCfg::CAddressList list;
        ASSERT_EQ(list.UpdateSchema(dir.file("addresses.xsd").c_str()), 0);
        // No ClearSchema: the leak check of the sanitizer build reports
        // handles the element leaves behind.
    }
}

// Eight threads each load and write fifty lists of their own. Each must load the valid text,
// return -1 for the truncated "<Addresses><", and write exactly what the reference list writes,
// including the escaped ampersand.
TEST(Threads, IndependentDocumentsLoadAndSaveAtOnce)
{
    const std::string text = "<Addresses><Address number=\"1\">10.0.0.1</Address>"
                             "<Address number=\"2\">R&amp;D</Address></Addresses>";
    VpCfg::CAddressList reference;
    ASSERT_EQ(vpcfg_test::load(reference, text), 0);
    const std::string expected = vpcfg_test::text_of(reference);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    testing::internal::CaptureStderr();
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                VpCfg::CAddressList list;
                if (vpcfg_test::load(list, text) != 0 || vpcfg_test::load(list, "<Addresses><") != -1 ||
                    vpcfg_test::text_of(list) != expected)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Across all threads, the failed parses write nothing to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(failures.load(), 0);
}

TEST(ThreadsDeathTest, SaveRunningWhileTheProcessExitsFindsTheElementTables)
{
    // The document cache's writer may be saving when the process exits: the
    // element classes' tables it walks must outlive the exit handlers. Under
    // AddressSanitizer a table freed at exit is reported and the exit status
    // is not 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string rich = vpcfg_test::fixture("rich_config.xml");
    // The block runs in a child process. Loading the fixture there and exiting with 2 on failure
    // makes a bad fixture distinguishable from a sanitizer failure.
    EXPECT_EXIT(
        {
            auto config = std::make_shared<VpCfg::CConfig>();
            if (vpcfg_test::load(*config, rich) != 0)
                std::_Exit(2);
            std::atomic<bool> saving{false};
            std::thread([config, &saving] {
                for (;;) {
                    // saving turns true once a first full text has been produced, which proves the
                    // writer has walked the tables at least once.
                    saving = !vpcfg_test::text_of(*config).empty();
                }
            }).detach();
            while (!saving)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
