// Files that must be regular files, and what the settings files' readers do
// when a FIFO, a directory or a device stands in their place: they never
// wait on it and treat it as a file that cannot be read.
#include "settings/regular_file.h"

#include "qm_test/file_bytes.h"
#include "qm_test/hang_guard.h"
#include "qm_test/temp_dir.h"
#include "settings/app_config.h"
#include "settings/proto_file.h"
#include "settings/service_definition.h"
#include "settings/settings_options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a forked child that is killed when it has not ended within
// the bound that calls a wait hung, as it would be when it waits on a FIFO.
// The child's exit status, or -1 when it did not end by itself.
int status_within_bound(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(static_cast<unsigned>(qm_test::kHangGuard.count()));
        _exit(body());
    }
    EXPECT_GE(pid, 0) << "fork failed";
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool is_regular_file_on_disk(const std::string& path)
{
    struct stat info
    {
    };
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

TEST(RegularFile, OnlyARegularFileIsOpenedAndRead)
{
    qm_test::TempDir dir("qm4420-regular");
    const std::string file = dir.file("file");
    const std::string empty = dir.file("empty");
    const std::string fifo = dir.file("fifo");
    const std::string link = dir.file("link");
    qm_test::write_bytes(file, std::string("a\0b", 3));
    qm_test::write_bytes(empty, "");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);

    EXPECT_EQ(read_regular_file(file), std::string("a\0b", 3));
    EXPECT_EQ(read_regular_file(link), std::string("a\0b", 3));
    EXPECT_EQ(read_regular_file(empty), std::string());
    // Checked in a child: a FIFO that is opened blocks until a writer comes.
    EXPECT_EQ(status_within_bound([&] {
                  int failed = 0;
                  for (const std::string& path :
                       {fifo, dir.path(), std::string("/dev/null"), std::string("/dev/zero"),
                        dir.file("missing"), file + std::string(1, '\0') + "x"}) {
                      failed += read_regular_file(path) ? 1 : 0;
                      failed += open_regular_file(path) >= 0 ? 1 : 0;
                  }
                  return failed;
              }),
              0);
}

TEST(RegularFile, SettingsFilesInPlaceOfAFifoAreReplacedWithoutWaiting)
{
    const std::string definition = qm_test::read_bytes(
        std::string(QM_SOURCE_DIR) + "/src/settings/tests/fixtures/service_definition.pb.bin");
    ASSERT_FALSE(definition.empty());
    struct Case
    {
        const char* name;
        // Run on the FIFO's path in the child; 0 when it did what it should.
        std::function<int(const std::string&)> run;
        // What the path holds afterwards; nothing to check when empty.
        std::function<bool(const std::string&)> left;
    };
    const Case cases[] = {
        {"loading a message counts it as missing",
         [](const std::string& path) {
             try {
                 load_as<qm4420::Config>(path);
             } catch (const ProtoFileException& e) {
                 return std::string(e.what()) == "failed to load proto message; file not found" ? 0 : 2;
             }
             return 1;
         },
         nullptr},
        {"the settings store takes the defaults and saves them in its place",
         [](const std::string& path) {
             const auto store = build_app_config(path);
             return store->get()->serial_port() == "/dev/ttyACM0" && !store->get()->uuid().empty() ? 0 : 1;
         },
         [](const std::string& path) {
             return is_regular_file_on_disk(path) && load_as<qm4420::Config>(path)->retries() == 2;
         }},
        {"the service definition is written in its place",
         [](const std::string& path) {
             save_service_definition_file(path);
             return 0;
         },
         [&definition](const std::string& path) {
             return is_regular_file_on_disk(path) && qm_test::read_bytes(path) == definition;
         }},
        {"export prints the defaults",
         [](const std::string& path) {
             std::ostringstream out;
             std::ostringstream err;
             const auto run = run_settings_option({"qm4420", "--export"}, path,
                                                  std::make_shared<std::istringstream>(""), out, err);
             return run && run->status == 0 && out.str().find("retries: 2\n") != std::string::npos ? 0 : 1;
         },
         [](const std::string& path) { return is_regular_file_on_disk(path); }},
    };
    for (const auto& c : cases) {
        qm_test::TempDir dir("qm4420-fifo");
        const std::string path = dir.file("in-place");
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << c.name;
        EXPECT_EQ(status_within_bound([&] { return c.run(path); }), 0) << c.name;
        if (c.left) {
            EXPECT_TRUE(c.left(path)) << c.name;
        }
    }
}

} // namespace
