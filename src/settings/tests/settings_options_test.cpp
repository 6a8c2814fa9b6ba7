// "--export" and "--import" run in-process over a settings file in a
// temporary directory, with standard input taken from a string.
#include "settings/settings_options.h"

#include "qm_test/file_bytes.h"
#include "qm_test/temp_dir.h"
#include "qm_test/wire_fields.h"
#include "settings/settings_checks.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

// Standard input reads the given text while the object lives.
class StandardInput
{
public:
    // buffer_ is declared before old_, so it is built before its address is handed to std::cin.
    // old_ keeps the buffer that std::cin had before. clear() resets any end-of-file or fail state
    // left from earlier reads.
    explicit StandardInput(const std::string& text) : buffer_(text), old_(std::cin.rdbuf(&buffer_))
    {
        std::cin.clear();
    }
    // Gives std::cin back its earlier buffer and clears the state flags that reads of this text
    // may have set.
    ~StandardInput()
    {
        std::cin.rdbuf(old_);
        std::cin.clear();
    }
    // Copying is deleted because a copy would point std::cin at a buffer it does not own and would
    // restore the old buffer a second time.
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // What has not been read yet.
    std::string rest() { return std::string(std::istreambuf_iterator<char>(&buffer_), {}); }

    // Standard input as the options are handed it; never deleted.
    const std::shared_ptr<std::istream> stream{&std::cin, [](std::istream*) {}};

private:
    std::stringbuf buffer_;
    std::streambuf* old_;
};

// The settings in the file; nothing when there is no file.
std::optional<qm4420::Config> stored(const std::string& path)
{
    // The file is opened in binary mode. A missing or unopenable file gives nothing. A file that
    // does not parse fails the expectation but still returns what was parsed.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    qm4420::Config settings;
    EXPECT_TRUE(settings.ParseFromIstream(&file)) << path;
    return settings;
}

// The settings in the file as text; "(no file)" when there is none.
std::string stored_text(const std::string& path)
{
    const auto settings = stored(path);
    if (!settings) {
        return "(no file)";
    }
    std::string text;
    // The text format prints one "field: value" line per field that is present, which is the form
    // the expectations are written in.
    google::protobuf::TextFormat::PrintToString(*settings, &text);
    return text;
}

// The next search starts after the inserted text, so a replacement that contains from is never
// searched again. For example, replacing "{uuid}" with a UUID runs exactly once per occurrence.
std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The settings written as the binary file whenever a case has settings_file set. Each field
// differs from the defaults, so the export shows which of the two it printed.
const char* const stored_settings = "rev: 4\n"
                                    "enabled: true\n"
                                    "serial_port: \"/dev/ttyUSB0\"\n"
                                    "timeout_milliseconds: 500\n"
                                    "retries: 3\n"
                                    "uuid: \"0b8c3c8e-5f4e-4d7a-9a43-2f0c1b9e6d11\"\n"
                                    "min_brightness: 10\n"
                                    "max_brightness: 90\n";

TEST(SettingsOptions, ExportAndImportCases)
{
    // "{uuid}" in an expectation stands for the UUID the run stored.
    constexpr const char* unchanged = "(unchanged)";
    // status is empty when run_settings_option returned no value at all. When stored is
    // "(unchanged)" the file's raw bytes are compared with what they were before the run.
    // Otherwise stored is compared as text.
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        bool settings_file; // false: none; else the stored settings above
        std::string input;
        std::optional<int> status; // nothing: neither option ran
        std::string out;
        std::string err;
        std::string stored; // text of the file afterwards, or unchanged
        std::string unread; // standard input left unread
    };
    // The settings the store writes when there is no file. enabled does not appear in the text,
    // and uuid is generated at run time, so it is filled in from the file afterwards.
    const std::string defaults = "rev: 1\n"
                                 "serial_port: \"/dev/ttyACM0\"\n"
                                 "timeout_milliseconds: 1000\n"
                                 "retries: 2\n"
                                 "uuid: \"{uuid}\"\n"
                                 "min_brightness: 20\n"
                                 "max_brightness: 80\n";
    // Arguments that only resemble the options make no run and no file, and leave the input
    // unread. Standard input is imported only up to its first empty line, and what follows stays
    // unread. An import replaces the whole settings. Retries up to 5 are taken and 6 is refused.
    // 4294967291 is 2^32 - 5, the unsigned form of -5. A minimum brightness of 0 does not appear
    // in the stored text. When there is no file, even a failed import leaves the defaults written.
    const Case cases[] = {
        {"export without a file makes it", {"qm4420", "--export"}, false, "", 0, defaults, "", defaults, ""},
        {"export prints the stored settings",
         {"qm4420", "--export"},
         true,
         "",
         0,
         stored_settings,
         "",
         unchanged,
         ""},
        {"export wins over import",
         {"qm4420", "--import", "--export"},
         true,
         "enabled: false\n",
         0,
         stored_settings,
         "",
         unchanged,
         "enabled: false\n"},
        {"neither option",
         {"qm4420", "--init", "--exported", "--IMPORT", "--import=x"},
         false,
         "rev: 2\n",
         std::nullopt,
         "",
         "",
         "(no file)",
         "rev: 2\n"},
        {"import up to the first empty line",
         {"qm4420", "--import"},
         true,
         "enabled: true\n\nretries: 5\n",
         0,
         "",
         "",
         "enabled: true\n",
         "retries: 5\n"},
        {"import of a field replaces the whole settings",
         {"qm4420", "--import"},
         true,
         "serial_port: \"/dev/ttyS1\"",
         0,
         "",
         "",
         "serial_port: \"/dev/ttyS1\"\n",
         ""},
        {"import of nothing stores empty settings", {"qm4420", "--import"}, true, "", 0, "", "", "", ""},
        {"import whose first line is empty",
         {"qm4420", "--import"},
         true,
         "\nrev: 3\n",
         0,
         "",
         "",
         "",
         "rev: 3\n"},
        {"import of a negative unsigned value",
         {"qm4420", "--import"},
         true,
         "retries: -1\n",
         1,
         "",
         "failed to import",
         unchanged,
         ""},
        {"import of an unknown field",
         {"qm4420", "--import"},
         true,
         "colour: 3\n",
         1,
         "",
         "failed to import",
         unchanged,
         ""},
        {"import of a broken line",
         {"qm4420", "--import"},
         true,
         "rev: 1\nenabled: maybe\n",
         1,
         "",
         "failed to import",
         unchanged,
         ""},
        {"import of more retries than a client may set",
         {"qm4420", "--import"},
         true,
         "enabled: true\nretries: 6\n",
         1,
         "",
         "failed to import",
         unchanged,
         ""},
        {"import of a million retries",
         {"qm4420", "--import"},
         true,
         "retries: 1000000\n",
         1,
         "",
         "failed to import",
         unchanged,
         ""},
        {"import of the most retries a client may set",
         {"qm4420", "--import"},
         true,
         "retries: 5\n",
         0,
         "",
         "",
         "retries: 5\n",
         ""},
        {"import of a maximum brightness above 100",
         {"qm4420", "--import"},
         true,
         "max_brightness: 300\n",
         1,
         "",
         "failed to import",
         unchanged,
         ""},
        {"import of a minimum brightness above the maximum",
         {"qm4420", "--import"},
         true,
         "min_brightness: 90\nmax_brightness: 10\n",
         1,
         "",
         "failed to import",
         unchanged,
         ""},
        {"import of a minimum brightness that wrapped from -5",
         {"qm4420", "--import"},
         true,
         "min_brightness: 4294967291\nmax_brightness: 80\n",
         1,
         "",
         "failed to import",
         unchanged,
         ""},
        {"import of the whole brightness range",
         {"qm4420", "--import"},
         true,
         "min_brightness: 0\nmax_brightness: 100\n",
         0,
         "",
         "",
         "max_brightness: 100\n",
         ""},
        {"failed import still repairs the file",
         {"qm4420", "--import"},
         false,
         "rev 1\n",
         1,
         "",
         "failed to import",
         defaults,
         ""},
    };
    // Each case gets a new temporary directory, so no settings file carries over from one case to
    // the next.
    for (const auto& c : cases) {
        qm_test::TempDir dir("qm4420-options");
        const std::string path = dir.file("qm4420.conf");
        if (c.settings_file) {
            qm4420::Config settings;
            ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(stored_settings, &settings));
            // The file holds the binary serialization, the same form that stored() reads back.
            qm_test::write_bytes(path, settings.SerializeAsString());
        }
        const std::string before = qm_test::read_bytes(path);

        // Standard input reads the case's text until this object goes out of scope at the end of
        // the iteration. input.stream is what the options are handed.
        StandardInput input(c.input);
        std::ostringstream out;
        std::ostringstream err;
        const auto run = run_settings_option(c.arguments, path, input.stream, out, err);
        // ASSERT stops the whole test at the first case whose run does or does not happen against
        // expectation.
        ASSERT_EQ(run.has_value(), c.status.has_value()) << c.name;
        if (run) {
            EXPECT_EQ(run->status, *c.status) << c.name;
        }
        // The store is still held here, as it is when the process ends.
        const std::string uuid = stored(path).value_or(qm4420::Config()).uuid();
        // When there is no file, an empty Config gives an empty UUID, so any "{uuid}" in the
        // expectation becomes empty.
        EXPECT_EQ(out.str(), replace_all(c.out, "{uuid}", uuid)) << c.name;
        EXPECT_EQ(err.str(), c.err) << c.name;
        if (c.stored == unchanged) {
            EXPECT_EQ(qm_test::read_bytes(path), before) << c.name;
        } else {
            EXPECT_EQ(stored_text(path), replace_all(c.stored, "{uuid}", uuid)) << c.name;
        }
        // What is left shows how much of standard input the run consumed, such as the text after
        // an empty line.
        EXPECT_EQ(input.rest(), c.unread) << c.name;
    }
}

// There is no settings file at first, so the export writes the defaults with a generated UUID. The
// file is then emptied and the exported text is imported. The bytes must come out identical, UUID
// included.
TEST(SettingsOptions, ExportedTextImportsToTheSameSettings)
{
    qm_test::TempDir dir("qm4420-options");
    const std::string path = dir.file("qm4420.conf");
    std::ostringstream exported;
    std::ostringstream err;
    {
        StandardInput input("");
        ASSERT_EQ(run_settings_option({"qm4420", "--export"}, path, input.stream, exported, err)->status, 0);
    }
    const std::string before = qm_test::read_bytes(path);
    // The file is left in place but empty, so the import has to produce all of the bytes itself.
    qm_test::write_bytes(path, "");
    {
        StandardInput input(exported.str());
        std::ostringstream out;
        EXPECT_EQ(run_settings_option({"qm4420", "--import"}, path, input.stream, out, err)->status, 0);
    }
    EXPECT_EQ(qm_test::read_bytes(path), before);
    EXPECT_EQ(err.str(), "");
}

// The largest settings taken, their strings of the bytes the text escapes
// most, come back through "--import" as "--export" printed them.
TEST(SettingsOptions, ExportOfTheLargestSettingsImportsBack)
{
    // Each filler is built from bytes that the text format has to escape or carry through
    // unchanged. Each run checks that export and import keep them byte for byte at the largest
    // size.
    for (const std::string filler : {"\x01", "\xc3\xa9", "\"", "\t\n", "<>"}) {
        SCOPED_TRACE(testing::PrintToString(filler));
        qm4420::Config settings;
        settings.set_uuid("9b2f5c1e-3a4d-4e6f-8a7b-0c1d2e3f4a5b");
        settings.set_xml_cfg_modified("2021-12-03T14:05:09Z");
        settings.set_min_brightness(20);
        settings.set_max_brightness(80);
        // The port's key and a length of three bytes, then its text.
        const std::size_t room = settings_stored_limit - settings_weight(settings) - 4;
        std::string port;
        // Whole copies of the filler are added while they fit, and any remainder is padded with
        // 'p', so the port is exactly room bytes long. For example, with room 10 and a 3-byte
        // filler, 9 bytes of filler are followed by one 'p'.
        while (port.size() + filler.size() <= room)
            port += filler;
        port.append(room - port.size(), 'p');
        settings.set_serial_port(port);
        ASSERT_EQ(settings_weight(settings), settings_stored_limit);
        // Settings exactly at the stored limit must still be acceptable, so this case tests the
        // boundary itself.
        ASSERT_TRUE(settings_acceptable(settings));

        qm_test::TempDir dir("qm4420-options");
        const std::string path = dir.file("qm4420.conf");
        qm_test::write_bytes(path, settings.SerializeAsString());
        std::ostringstream exported;
        std::ostringstream err;
        {
            StandardInput input("");
            ASSERT_EQ(run_settings_option({"qm4420", "--export"}, path, input.stream, exported, err)->status,
                      0);
        }
        qm_test::write_bytes(path, "");
        {
            StandardInput input(exported.str());
            std::ostringstream out;
            EXPECT_EQ(run_settings_option({"qm4420", "--import"}, path, input.stream, out, err)->status, 0);
        }
        // EXPECT_TRUE on the comparison keeps a failure from printing the two large byte strings.
        EXPECT_TRUE(qm_test::read_bytes(path) == settings.SerializeAsString());
        EXPECT_EQ(err.str(), "");
    }
}

TEST(SettingsOptions, ImportThatCannotBeSavedFails)
{
    qm_test::TempDir dir("qm4420-options");
    StandardInput input("enabled: true\n");
    std::ostringstream out;
    std::ostringstream err;
    // The parent directory does not exist, so the imported settings cannot be saved and the run is
    // expected to report failure.
    const auto run =
        run_settings_option({"qm4420", "--import"}, dir.file("missing/qm4420.conf"), input.stream, out, err);
    EXPECT_EQ(run->status, 1);
    EXPECT_EQ(err.str(), "failed to import");
}

// Gives its text, then fails the next read the way a device does.
class FailingBuffer : public std::stringbuf
{
public:
    using std::stringbuf::stringbuf;

protected:
    // The base class hands out the remaining text. Where it would report the end of input, this
    // throws instead, so a reader meets an exception after the last character and never sees end
    // of file.
    int_type underflow() override
    {
        const int_type c = std::stringbuf::underflow();
        if (c == traits_type::eof()) {
            throw std::ios_base::failure("read error");
        }
        return c;
    }
};

TEST(SettingsOptions, ImportFromInputThatFailsStoresNothing)
{
    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<std::istream>()> input;
    };
    // The buffer is shared. The stream's deleter captures it, so the buffer outlives the stream
    // that reads from it.
    auto failing_buffer = std::make_shared<FailingBuffer>("enabled: true\nretries: 1\n");
    const Case cases[] = {
        {"no buffer at all", [] { return std::make_shared<std::istream>(nullptr); }},
        {"text, then a failed read",
         [failing_buffer] {
             // A new stream over the same buffer is made on each call. Deleting it leaves the
             // buffer alone.
             return std::shared_ptr<std::istream>(new std::istream(failing_buffer.get()),
                                                  [failing_buffer](std::istream* s) { delete s; });
         }},
    };
    for (const auto& c : cases) {
        qm_test::TempDir dir("qm4420-options");
        const std::string path = dir.file("qm4420.conf");
        qm4420::Config settings;
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(stored_settings, &settings));
        qm_test::write_bytes(path, settings.SerializeAsString());
        std::ostringstream out;
        std::ostringstream err;
        // In both cases the input fails before a clean end. The run is expected to give status 1
        // and the error text, and the file must keep the stored bytes even though complete text
        // was read first.
        const auto run = run_settings_option({"qm4420", "--import"}, path, c.input(), out, err);
        ASSERT_TRUE(run.has_value()) << c.name;
        EXPECT_EQ(run->status, 1) << c.name;
        EXPECT_EQ(err.str(), "failed to import") << c.name;
        EXPECT_EQ(qm_test::read_bytes(path), settings.SerializeAsString()) << c.name;
    }
}

// An input without end, like /dev/zero: zero bytes for ever, no line feed.
// It counts what was read from it, and fails once far more than any limit
// was read, so that a reader that does not stop ends the test.
class EndlessZeros : public std::streambuf
{
public:
    // The number of bytes handed out, counted in whole blocks of 4096.
    std::size_t given = 0;

protected:
    // Each call refills the block with zero bytes and returns 0, the first of them. Once more than
    // 64 times settings_text_limit has been handed out it throws, so a reader that never stops
    // ends with an error.
    int_type underflow() override
    {
        if (given > 64 * settings_text_limit) {
            throw std::ios_base::failure("read far past the limit");
        }
        given += sizeof block_;
        setg(block_, block_, block_ + sizeof block_);
        return 0;
    }

private:
    // Zero-initialized and never written, so every byte handed out is zero.
    char block_[4096] = {};
};

// "--import" reads at most what the settings routes take in text: longer
// input, even one without end, fails and stores nothing; input of exactly
// that length is imported.
TEST(SettingsOptions, ImportReadsAtMostWhatTheSettingsRoutesTake)
{
    const std::string settings_text = "enabled: true\nretries: 1\n";
    // The text is padded with spaces to exactly settings_text_import_limit bytes. The case one
    // byte longer adds a single space.
    const std::string at_limit =
        settings_text + std::string(settings_text_import_limit - settings_text.size(), ' ');
    // Each input is tried twice: once through std::cin with its buffer swapped in, and once passed
    // directly as the stream.
    for (bool from_standard_input : {true, false}) {
        // A new counter for each way of passing input, so the check after the cases measures that
        // way alone.
        EndlessZeros zeros;
        std::istream endless(&zeros);
        struct Case
        {
            const char* name;
            std::shared_ptr<std::istream> input;
            bool imported;
        };
        const Case cases[] = {
            {"without end", std::shared_ptr<std::istream>(&endless, [](std::istream*) {}), false},
            {"a byte too long", std::make_shared<std::istringstream>(at_limit + " "), false},
            {"at the limit", std::make_shared<std::istringstream>(at_limit), true},
        };
        for (const auto& c : cases) {
            const std::string what = std::string(c.name) + (from_standard_input ? ", standard input" : "");
            qm_test::TempDir dir("qm4420-options");
            const std::string path = dir.file("qm4420.conf");
            qm4420::Config settings;
            ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(stored_settings, &settings));
            qm_test::write_bytes(path, settings.SerializeAsString());
            // Standard input reads from the case's stream buffer.
            std::streambuf* const old = from_standard_input ? std::cin.rdbuf(c.input->rdbuf()) : nullptr;
            std::ostringstream out;
            std::ostringstream err;
            // A non-owning handle on std::cin. It is passed only when the input goes through
            // standard input.
            const std::shared_ptr<std::istream> cin_stream(&std::cin, [](std::istream*) {});
            const auto run = run_settings_option({"qm4420", "--import"}, path,
                                                 from_standard_input ? cin_stream : c.input, out, err);
            // std::cin is restored before any ASSERT, so a failed assertion cannot leave it
            // pointing at a buffer that is destroyed at the end of the case.
            if (from_standard_input) {
                std::cin.rdbuf(old);
                std::cin.clear();
            }
            ASSERT_TRUE(run.has_value()) << what;
            EXPECT_EQ(run->status, c.imported ? 0 : 1) << what;
            EXPECT_EQ(err.str(), c.imported ? "" : "failed to import") << what;
            // The stored settings have 3 retries, so 1 shows that the import was saved and 3 that
            // the file was left alone.
            EXPECT_EQ(stored(path)->retries(), c.imported ? 1u : 3u) << what;
        }
        // At most one block of 4096 bytes may be read past the limit, because the endless input
        // hands out data a block at a time.
        EXPECT_LE(zeros.given, settings_text_import_limit + sizeof(char[4096]));
    }
}

TEST(ReadEntireStream, OnlyStandardInputEndsAtAnEmptyLine)
{
    struct Case
    {
        std::string input;
        std::string from_standard_input;
        std::string from_other_stream;
    };
    // Standard input stops at the first line that holds only a line feed. A carriage return before
    // it makes the line non-empty, as the "\r\n\r\n" case shows. Other streams are read to their
    // end.
    const Case cases[] = {
        {"", "", ""},
        {"a", "a", "a"},
        {"a\n", "a\n", "a\n"},
        {"a\nb", "a\nb", "a\nb"},
        {"a\n\nb\n", "a\n", "a\n\nb\n"},
        {"\n", "", "\n"},
        {"\n\n", "", "\n\n"},
        {"a\r\n\r\nb", "a\r\n\r\nb", "a\r\n\r\nb"},
    };
    for (const auto& c : cases) {
        {
            StandardInput input(c.input);
            // StandardInput goes out of scope right after this read, so std::cin is restored
            // before the other stream is read.
            EXPECT_EQ(ReadEntireStream(input.stream), c.from_standard_input) << c.input;
        }
        EXPECT_EQ(ReadEntireStream(std::make_shared<std::istringstream>(c.input)), c.from_other_stream)
            << c.input;
    }
}

TEST(ReadEntireStream, StreamThatCannotBeReadEndsTheText)
{
    // A stream without a buffer fails every read without ever reaching an
    // end of file.
    EXPECT_EQ(ReadEntireStream(std::make_shared<std::istream>(nullptr)), "");
}

// A settings file is never checked: settings heavier than the service takes
// from a client or an import, stored before it checked them, still load and
// export as before.
TEST(SettingsOptions, SettingsFileBeyondTheImportLimitsExportsAsBefore)
{
    qm_test::TempDir dir("qm4420-options");
    const std::string path = dir.file("qm4420.conf");
    qm4420::Config settings;
    settings.set_uuid("9b2f5c1e-3a4d-4e6f-8a7b-0c1d2e3f4a5b");
    // A port of settings_wire_limit bytes, plus an unknown field nested 5 groups deeper than
    // unknown_field_nesting_limit, makes the settings unacceptable. The assertion below confirms
    // that.
    settings.set_serial_port(std::string(settings_wire_limit, 'p'));
    ASSERT_TRUE(settings.MergeFromString(
        qm_test::in_groups(unknown_field_nesting_limit + 5, qm_test::number_field(1, 5))));
    ASSERT_FALSE(settings_acceptable(settings));
    const std::string file = settings.SerializeAsString();
    qm_test::write_bytes(path, file);
    StandardInput input("");
    std::ostringstream exported;
    std::ostringstream err;
    ASSERT_EQ(run_settings_option({"qm4420", "--export"}, path, input.stream, exported, err)->status, 0);
    // The export is expected to equal the message's DebugString, so settings that would be refused
    // on import still print in full.
    EXPECT_EQ(exported.str(), settings.DebugString());
    // The file's bytes are unchanged, so exporting does not check, trim or rewrite the stored
    // settings.
    EXPECT_EQ(qm_test::read_bytes(path), file);
}

} // namespace
