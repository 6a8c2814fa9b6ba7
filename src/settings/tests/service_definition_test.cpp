// The gateway's service-definition file: written when it cannot be read,
// kept when it can, and a failed write never stops the caller.
#include "settings/service_definition.h"

#include "qm_test/command_output.h"
#include "qm_test/file_bytes.h"
#include "qm_test/log_capture.h"
#include "qm_test/process_limits.h"
#include "qm_test/temp_dir.h"
#include "settings/app_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace {

using Level = tulvar::TraceLevel;
using Lines = std::vector<qm_test::CaptureLog::Line>;

// The bytes the definition file is expected to hold, read once at static initialization from the
// source tree. If the fixture cannot be read this is empty, and SetUp fails on it.
const std::string fixture = qm_test::read_bytes(std::string(QM_SOURCE_DIR) +
                                                "/src/settings/tests/fixtures/service_definition.pb.bin");

// Each test gets a fresh log capture at Extreme level, its own temporary directory, the definition
// path inside it, and an app_config store built on a settings file in the same directory. Members
// are initialized in declaration order, so dir exists before path and store are built from it.
class ServiceDefinitionFile : public ::testing::Test
{
protected:
    qm_test::ScopedLogCapture log{Level::Extreme, "settings_tests"};
    qm_test::TempDir dir{"qm4420-definition"};
    const std::string path = dir.file("service_definition.pb.bin");
    const std::shared_ptr<app_config> store = build_app_config(dir.file("qm4420.conf"));

    void SetUp() override
    {
        ASSERT_FALSE(fixture.empty()) << "fixture missing";
        // Clearing the log here means that anything logged while the store was built does not
        // count in the lines() checks.
        log->clear();
    }
};

TEST_F(ServiceDefinitionFile, MissingFileIsWrittenAsTheGatewayExpects)
{
    {
        // The umask of 077 is held only for the save. The mode check below still expects 0644.
        qm_test::UmaskScope scope(077);
        store->save_service_definition(path);
    }
    EXPECT_EQ(log->lines(), (Lines{{Level::Info, "saved service definition to disk"}}));
    EXPECT_EQ(qm_test::read_bytes(path), fixture);
    struct stat st
    {
    };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    const std::string schema = std::string(QM_SOURCE_DIR) + "/proto";
    // Decodes the written file with protoc against the schema under proto/. This checks what the
    // file means to a reader of that schema, beyond being equal to the fixture bytes. The paths
    // are single-quoted for the shell.
    EXPECT_EQ(qm_test::command_output("'" QM_PROTOC "' --decode=qsp.ServiceDefinition -I '" + schema +
                                      "' service_definition.proto < '" + path + "'"),
              "name: \"qm4420\"\n"
              "mapping {\n"
              "  name: \"internal_qm4420\"\n"
              "  external_path: \"/qm4420\"\n"
              "  internal_path: \"http://127.0.0.1:85/qm4420\"\n"
              "  auth: Basic\n"
              "}\n"
              "mapping {\n"
              "  name: \"internal_qm4420_sysctrl\"\n"
              "  external_path: \"/quellorn/syscontrol/1.0\"\n"
              "  internal_path: \"http://127.0.0.1:85/quellorn/syscontrol/1.0\"\n"
              "  auth: Basic\n"
              "}\n");
}

TEST_F(ServiceDefinitionFile, UnreadableFileIsReplacedReadableOneKept)
{
    struct Case
    {
        const char* name;
        std::string contents;
        bool rewritten;
    };
    qsp::ServiceDefinition other;
    other.set_name("written by the gateway");
    // A file is expected to be rewritten only when its bytes do not parse as a definition. One
    // that parses is kept even when its name differs from the fixture or it has no mapping at all.
    // An info line is logged only for a rewrite.
    const Case cases[] = {
        {"empty", "", true},
        {"lone byte", "\x0a", true},
        {"name not utf-8", std::string("\x0a\x01\xff", 3), true},
        {"cut short", fixture.substr(0, fixture.size() - 1), true},
        {"other definition", other.SerializeAsString(), false},
        {"no mapping", std::string("\x0a\x01x", 3), false},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same path, so each one starts from its own contents.
        qm_test::write_bytes(path, c.contents);
        log->clear();
        store->save_service_definition(path);
        EXPECT_EQ(qm_test::read_bytes(path), c.rewritten ? fixture : c.contents) << c.name;
        const Lines logged = c.rewritten ? Lines{{Level::Info, "saved service definition to disk"}} : Lines{};
        EXPECT_EQ(log->lines(), logged) << c.name;
    }
}

TEST_F(ServiceDefinitionFile, FailedWriteIsLoggedAndLeavesNoPartFile)
{
    ASSERT_EQ(mkdir(dir.file("taken").c_str(), 0755), 0);
    // One target has a parent that does not exist and the other is a directory. Each is expected
    // to log an error while save_service_definition returns normally, since the loop goes on to
    // the next target.
    for (const auto& target : {dir.file("no-such-dir/service_definition.pb.bin"), dir.file("taken")}) {
        log->clear();
        store->save_service_definition(target);
        EXPECT_EQ(log->lines(), (Lines{{Level::Error, "Failed to save service definition to disk"}}))
            << target;
    }
    struct stat st
    {
    };
    // A failed save must not create the missing parent directory.
    EXPECT_NE(stat(dir.file("no-such-dir").c_str(), &st), 0) << "the directory is not made";

    // A write cut short by a full disk leaves the unreadable old file as it
    // was, never a part of the new one.
    qm_test::write_bytes(path, "\x0a");
    log->clear();
    {
        // With files limited to 16 bytes, the write of the new definition cannot finish.
        qm_test::FileSizeLimit limit(16);
        store->save_service_definition(path);
    }
    EXPECT_EQ(log->lines(), (Lines{{Level::Error, "Failed to save service definition to disk"}}));
    // The unreadable single byte is still there, so the failed write did not replace the file in
    // part.
    EXPECT_EQ(qm_test::read_bytes(path), "\x0a");
}

} // namespace
