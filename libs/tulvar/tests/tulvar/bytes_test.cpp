/*
 * Tests the byte-copy helpers. Copies between strings, byte vectors and raw pointers must keep
 * every byte, including zero and 0xFF. A copy from an input stream takes the rest from the current
 * read position and, when the stream can seek, leaves the position where it was. A counting stream
 * buffer measures how many reads a copy makes, so seekable and pipe-like streams can be checked
 * for block reads. A real pipe fed by a writer thread checks a whole copy from a stream that
 * cannot seek back.
 */
#include "tulvar/bytes.h"

#include <gtest/gtest.h>

#include <ext/stdio_filebuf.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteCopies, StringsAndVectorsKeepEveryByte)
{
    // The explicit length keeps the embedded '\0', which the C-string constructor would stop at.
    const std::string text("a\0\xFF z", 5);
    const Bytes bytes = tulvar::copy_to_bytes(text);
    EXPECT_EQ((Bytes{'a', 0, 0xFF, ' ', 'z'}), bytes);
    EXPECT_EQ(text, tulvar::copy_to_string(bytes));
    EXPECT_EQ(text.substr(0, 3), tulvar::copy_to_string(bytes.data(), 3));
    // A null pointer with zero length must give an empty string, not a fault.
    EXPECT_EQ("", tulvar::copy_to_string(nullptr, 0));
    EXPECT_TRUE(tulvar::copy_to_bytes(absl::string_view()).empty());
}

TEST(ByteCopies, StreamIsReadFromItsPositionAndPutBack)
{
    // The explicit length of 8 keeps the zero byte inside the text.
    std::istringstream in(std::string("abc de\0f", 8));
    char first[3];
    in.read(first, 3);
    // After 3 bytes are read, the copy holds bytes 3..7 and tellg is back at 3. So the second copy
    // sees the same bytes, and ">>" afterwards skips the space and reads "de\0f".
    EXPECT_EQ(std::string(" de\0f", 5), tulvar::copy_to_string(in));
    EXPECT_EQ(3, in.tellg());
    EXPECT_EQ((Bytes{' ', 'd', 'e', 0, 'f'}), tulvar::copy_to_bytes(in));
    std::string word;
    in >> word;
    EXPECT_EQ(std::string("de\0f", 4), word);
}

TEST(ByteCopies, StreamNotGoodOrNullCopiesAsEmpty)
{
    std::istringstream in("xy");
    std::string all;
    in >> all;
    // Reading the whole word sets eofbit. A copy from a stream that is not good must return empty
    // and leave eof set.
    ASSERT_TRUE(in.eof());
    EXPECT_EQ("", tulvar::copy_to_string(in));
    EXPECT_TRUE(in.eof());
    // A null shared_ptr copies as empty. A non-null one is read through like a plain stream.
    EXPECT_EQ("", tulvar::copy_to_string(std::shared_ptr<std::istream>()));
    EXPECT_TRUE(tulvar::copy_to_bytes(std::shared_ptr<std::istream>()).empty());
    auto shared = std::make_shared<std::istringstream>("shared");
    EXPECT_EQ("shared", tulvar::copy_to_string(std::shared_ptr<std::istream>(shared)));
}

// A stream buffer with no buffer of its own that counts how often it is read:
// a copy that takes the stream a character at a time reads it once a byte.
// Seeking, when allowed, moves within the text.
class CountingBuffer : public std::streambuf
{
public:
    // When seekable is false, every seek fails with -1, as on a pipe, so the copy cannot put the
    // position back.
    CountingBuffer(std::string text, bool seekable) : text_(std::move(text)), seekable_(seekable) {}

    int reads = 0;

protected:
    // Peeks at the next character without consuming it and counts one read. At the end of the text
    // it returns eof.
    int_type underflow() override
    {
        ++reads;
        return at_ < text_.size() ? traits_type::to_int_type(text_[at_]) : traits_type::eof();
    }
    // Consumes a character by reusing underflow, so it counts once. at_ advances only when a
    // character came back, never past the end.
    int_type uflow() override
    {
        const int_type next = underflow();
        at_ += traits_type::eq_int_type(next, traits_type::eof()) ? 0 : 1;
        return next;
    }
    // Serves a whole block in one counted read. taken is clamped to what remains, e.g. a request
    // for 4096 with 10 bytes left copies 10 and moves at_ to the end.
    std::streamsize xsgetn(char* into, std::streamsize count) override
    {
        ++reads;
        const std::size_t taken = std::min(static_cast<std::size_t>(count), text_.size() - at_);
        text_.copy(into, taken, at_);
        at_ += taken;
        return static_cast<std::streamsize>(taken);
    }
    // Turns the seek direction into an absolute base (0, at_, or size) and hands the sum to
    // seekpos. For example, cur with offset 0 at position 3 asks for position 3.
    pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override
    {
        const off_type base = from == std::ios_base::beg   ? 0
                              : from == std::ios_base::cur ? static_cast<off_type>(at_)
                                                           : static_cast<off_type>(text_.size());
        return seekpos(pos_type(base + offset), std::ios_base::in);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode) override
    {
        // A position below 0 or past the end, or any seek on a non-seekable buffer, fails and
        // leaves at_ unchanged.
        if (!seekable_ || position < 0 || static_cast<std::size_t>(position) > text_.size()) {
            return pos_type(off_type(-1));
        }
        at_ = static_cast<std::size_t>(position);
        return position;
    }

private:
    std::string text_;
    bool seekable_;
    std::size_t at_ = 0;
};

struct BulkRow
{
    const char* name;
    bool seekable;
    std::size_t size;
    int most_reads; // a character at a time would read `size` times
};

class StreamCopyInBulk : public ::testing::TestWithParam<BulkRow>
{
};

TEST_P(StreamCopyInBulk, ReadsTheRestInBlocksFromItsPosition)
{
    const BulkRow& row = GetParam();
    // Three extra bytes are read ahead, so exactly row.size bytes remain for the copy.
    std::string text(row.size + 3, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i * 7 % 251 gives a varied pattern, so a block copied to the wrong place shows as a
        // mismatch.
        text[i] = static_cast<char>(i * 7 % 251);
    }
    CountingBuffer buffer(text, row.seekable);
    std::istream in(&buffer);
    char first[3];
    ASSERT_TRUE(in.read(first, 3));
    // The reset drops the reads made by in.read, so only the copy's reads are counted.
    buffer.reads = 0;
    const std::string rest = tulvar::copy_to_string(in);
    // A plain comparison keeps a failing mebibyte case from printing both strings; only the sizes
    // are shown.
    EXPECT_TRUE(rest == text.substr(3)) << "copied " << rest.size() << " of " << row.size << " bytes";
    // Copying one byte per read would count 1 << 20 reads for the mebibyte rows. The limits of 3
    // and 100 allow only block reads.
    EXPECT_LE(buffer.reads, row.most_reads);
    // Put back where it was; one that cannot seek is left failed.
    EXPECT_EQ(row.seekable, in.good());
    if (row.seekable) {
        EXPECT_EQ(3, in.tellg());
    }
}

// The name generator returns row.param.name, so each instance is reported by its row's name.
INSTANTIATE_TEST_SUITE_P(Kinds, StreamCopyInBulk,
                         ::testing::Values(BulkRow{"seekable_empty_rest", true, 0, 3},
                                           BulkRow{"seekable_one_mebibyte", true, 1 << 20, 3},
                                           BulkRow{"pipe_like_empty_rest", false, 0, 2},
                                           BulkRow{"pipe_like_one_mebibyte", false, 1 << 20, 100}),
                         [](const ::testing::TestParamInfo<BulkRow>& row) { return row.param.name; });

TEST(ByteCopies, PipeIsCopiedWholeAndLeftFailed)
{
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    // 300 KiB is more than the default Linux pipe capacity of 64 KiB, so the writer blocks until
    // the copy reads.
    std::string text(300 * 1024, 'p');
    // Distinct first and last bytes make a copy that loses either end fail the comparison.
    text[0] = '<';
    text.back() = '>';
    // The writer needs its own thread because write blocks while the pipe is full. Closing ends[1]
    // afterwards gives the reader its end of file.
    std::thread writer([&] {
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t count = ::write(ends[1], text.data() + sent, text.size() - sent);
            if (count <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(count);
        }
        ::close(ends[1]);
    });
    // The libstdc++ stdio_filebuf reads straight from the pipe's descriptor, which cannot seek.
    __gnu_cxx::stdio_filebuf<char> buffer(ends[0], std::ios_base::in);
    std::istream in(&buffer);
    const std::string copy = tulvar::copy_to_string(in);
    EXPECT_EQ(text.size(), copy.size());
    EXPECT_TRUE(copy == text);
    // A pipe cannot seek back to where the copy started, so the stream is expected to end failed.
    EXPECT_TRUE(in.fail());
    // Whatever a short copy left in the pipe is read away, so that the writer
    // always gets to its end and the test fails on its own checks above.
    char left[4096];
    while (::read(ends[0], left, sizeof left) > 0) {
    }
    writer.join();
}

} // namespace
