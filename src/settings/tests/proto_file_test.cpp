// Whole-file reads and writes of one message, and their five failures.
#include "settings/proto_file.h"

#include "qm_test/file_bytes.h"
#include "qm_test/process_limits.h"
#include "qm_test/temp_dir.h"
#include "service.pb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Runs load_as and returns the text of the ProtoFileException it throws. A load that succeeds
// gives "no exception" instead, so each case compares one string. Any other exception type passes
// through and fails the test.
std::string load_failure(const std::string& path)
{
    try {
        load_as<qm4420::Config>(path);
    } catch (const ProtoFileException& e) {
        return e.what();
    }
    return "no exception";
}

// Same as load_failure, but for save_as: the exception text, or "no exception" when the save goes
// through.
std::string save_failure(const std::shared_ptr<qm4420::Config>& message, const std::string& path)
{
    try {
        save_as(message, path);
    } catch (const ProtoFileException& e) {
        return e.what();
    }
    return "no exception";
}

// Every field set here is given a value other than zero or empty, so the serialized bytes are not
// empty and a round trip has content to compare.
std::shared_ptr<qm4420::Config> sample()
{
    auto config = std::make_shared<qm4420::Config>();
    config->set_rev(3);
    config->set_enabled(true);
    config->set_serial_port("/dev/ttyUSB1");
    config->set_uuid("0b8c3c8e-5f4e-4d7a-9a43-2f0c1b9e6d11");
    config->set_max_brightness(90);
    return config;
}

// Checks two things: the file holds exactly the message's serialized bytes with nothing added
// around them, and loading that file gives back the same bytes.
TEST(ProtoFile, SavedMessageLoadsBackEqual)
{
    qm_test::TempDir dir("qm4420-settings");
    const auto path = dir.file("message.bin");
    const auto config = sample();
    save_as(config, path);
    // read_bytes compares the raw file, so any header or padding that save_as wrote would show up
    // here.
    EXPECT_EQ(qm_test::read_bytes(path), config->SerializeAsString());
    EXPECT_EQ(load_as<qm4420::Config>(path)->SerializeAsString(), config->SerializeAsString());
}

TEST(ProtoFile, LoadFailuresNameTheirCause)
{
    struct Case
    {
        const char* name;
        const char* contents; // nullptr: no file at all
        size_t size;
        const char* message;
    };
    // A null contents pointer means no file is written, so the "missing" case sees a path that
    // does not exist. size is given explicitly so that the "empty" case still writes a zero-byte
    // file. An empty file is expected to give its own "corrupt file size" message, apart from the
    // bytes that fail to parse.
    const Case cases[] = {
        {"missing", nullptr, 0, "failed to load proto message; file not found"},
        {"empty", "", 0, "failed to load proto message; corrupt file size"},
        {"lone byte", "\x0a", 1, "failed to load proto message; corrupt file"},
        {"uuid not utf-8", "\x3a\x01\xff", 3, "failed to load proto message; corrupt file"},
        {"cut short", "\x1a\x05/de", 5, "failed to load proto message; corrupt file"},
    };
    qm_test::TempDir dir("qm4420-settings");
    for (const auto& c : cases) {
        const auto path = dir.file(c.name);
        if (c.contents) {
            // write_bytes gets an explicit length so that embedded bytes such as a zero are kept.
            qm_test::write_bytes(path, std::string(c.contents, c.size));
        }
        EXPECT_EQ(load_failure(path), c.message) << c.name;
    }
}

TEST(ProtoFile, SaveWhereNoFileCanBeMadeFails)
{
    qm_test::TempDir dir("qm4420-settings");
    // A directory now holds the name "taken", so opening that path as a file for writing must
    // fail.
    ASSERT_EQ(mkdir(dir.file("taken").c_str(), 0755), 0);
    // These are the two paths where no file can be opened: one is an existing directory, the other
    // sits under a parent that does not exist. Both are expected to give the same open failure.
    for (const auto& path : {dir.file("taken"), dir.file("no-such-dir/message.bin")}) {
        EXPECT_EQ(save_failure(sample(), path),
                  "failed to save proto message to file; file could not be opened")
            << path;
    }
}

TEST(ProtoFile, SaveThatCannotBeWrittenKeepsTheOldFileWhole)
{
    qm_test::TempDir dir("qm4420-settings");
    const auto path = dir.file("message.bin");
    const auto old = sample();
    save_as(old, path);

    auto big = sample();
    // An 8192-byte string makes the serialized message far larger than the 1024-byte limit set
    // below.
    big->set_xml_cfg_modified(std::string(8192, 'x'));
    {
        // While the limit is in force, writing past it fails, so the save is expected to report a
        // serialization failure and not an open failure.
        qm_test::FileSizeLimit limit(1024);
        EXPECT_EQ(save_failure(big, path), "failed to serialize proto message to file");
    }
    // The old bytes must still be there afterwards, so a failed save must not have cut short the
    // existing file.
    EXPECT_EQ(qm_test::read_bytes(path), old->SerializeAsString());
}

TEST(ProtoFile, SavedFileIsReadableByAllWhateverTheUmask)
{
    qm_test::TempDir dir("qm4420-settings");
    // The test covers no mask, a mask of 077 that takes away all group and other bits, and a mask
    // of 0277 that also takes away owner write. Each is still expected to give mode 0644, so the
    // saved file's mode does not follow the umask.
    for (mode_t mask : {mode_t(0), mode_t(077), mode_t(0277)}) {
        const auto path = dir.file("mask" + std::to_string(mask));
        {
            qm_test::UmaskScope scope(mask);
            save_as(sample(), path);
        }
        struct stat st
        {
        };
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << "umask " << mask;
    }
}

} // namespace
