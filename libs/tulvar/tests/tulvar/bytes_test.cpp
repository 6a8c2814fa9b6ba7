#include "tulvar/bytes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteCopies, StringsAndVectorsKeepEveryByte)
{
    const std::string text("a\0\xFF z", 5);
    const Bytes bytes = tulvar::copy_to_bytes(text);
    EXPECT_EQ((Bytes{'a', 0, 0xFF, ' ', 'z'}), bytes);
    EXPECT_EQ(text, tulvar::copy_to_string(bytes));
    EXPECT_EQ(text.substr(0, 3), tulvar::copy_to_string(bytes.data(), 3));
    EXPECT_EQ("", tulvar::copy_to_string(nullptr, 0));
    EXPECT_TRUE(tulvar::copy_to_bytes(absl::string_view()).empty());
}

TEST(ByteCopies, StreamIsReadFromItsPositionAndPutBack)
{
    std::istringstream in(std::string("abc de\0f", 8));
    char first[3];
    in.read(first, 3);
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
    ASSERT_TRUE(in.eof());
    EXPECT_EQ("", tulvar::copy_to_string(in));
    EXPECT_TRUE(in.eof());
    EXPECT_EQ("", tulvar::copy_to_string(std::shared_ptr<std::istream>()));
    EXPECT_TRUE(tulvar::copy_to_bytes(std::shared_ptr<std::istream>()).empty());
    auto shared = std::make_shared<std::istringstream>("shared");
    EXPECT_EQ("shared", tulvar::copy_to_string(std::shared_ptr<std::istream>(shared)));
}

} // namespace
