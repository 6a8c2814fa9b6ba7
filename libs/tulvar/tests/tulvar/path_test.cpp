/*
 * Checks the Path class through the text it produces. The tests cover how separators are
 * normalised to one slash type, and how names, extensions and parents are taken from a path. They
 * also cover how appending joins parts, how clean removes dot segments, and how difference and
 * make_absolute relate two paths. The rest check how paths compare and copy. Most tests run a
 * table of input and expected text and report a failing entry by its input or its index.
 */
#include "tulvar/path.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tulvar::Path;
using Strings = std::vector<std::string>;

struct TextCase
{
    std::string result;
    std::string expected;
};

// Compares every case rather than stopping at the first failure, naming each failing one by its
// index.
void expect_all(const std::vector<TextCase>& cases)
{
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].expected, cases[i].result) << "case " << i;
    }
}

TEST(PathText, NormalisesSeparators)
{
    expect_all({
        {Path("C:\\dir/x").text(), "C:/dir/x"},
        {Path("C:\\dir/x", Path::SlashType::Back).text(), "C:\\dir\\x"},
        {Path("\\\\server\\share").text(), "//server/share"},
        {Path("a/\\b").text(), "a/b"},
        {Path("a\\/b").text(), "a/b"},
        {Path("a/\\/b").text(), "a//b"},
        {Path("a/\\/b", Path::SlashType::Back).text(), "a\\b"},
        {Path("a//b").text(), "a//b"},
        {Path::str("a/b\\c", Path::SlashType::Back), "a\\b\\c"},
    });
    Path p("x/y");
    p.use_back_slash();
    EXPECT_EQ("x\\y", p.text());
    p.use_forward_slash();
    EXPECT_EQ("x/y", p.text());
    // assign normalises again; its second argument limits how many characters are taken, so 1
    // keeps only q.
    p.assign("m\\n");
    EXPECT_EQ("m/n", p.text());
    p.assign("q\\rest", 1);
    EXPECT_EQ("q", p.text());
}

TEST(PathText, NamesOfAPath)
{
    // directory is the text before the last separator, empty when that separator is first or there
    // is none; filename_without_extension drops only the last extension, so b.c.d gives b.c, and
    // .bashrc gives empty text.
    expect_all({
        {Path::directory("/a/b/c.txt"), "/a/b"},
        {Path::directory("/a"), ""},
        {Path::directory("c.txt"), ""},
        {Path::directory("a\\b/c", Path::SlashType::Back), "a\\b"},
        {Path::directory_name("/a/b/c.txt"), "b"},
        {Path::directory_name("b/c.txt"), "b"},
        {Path::filename("/a/b/"), ""},
        {Path::filename("/a/b"), "b"},
        {Path::filename("c\\d.txt"), "d.txt"},
        {Path::filename("plain"), "plain"},
        {Path::extension("a.tar.gz"), "gz"},
        {Path::extension("/d.x/f"), "x/f"},
        {Path::extension("a."), ""},
        {Path::extension("a"), ""},
        {Path::filename_without_extension("/d.x/f"), "f"},
        {Path::filename_without_extension(".bashrc"), ""},
        {Path::filename_without_extension("/a/b.c.d"), "b.c"},
        {Path::filename_without_extension("/usr/bin/qm4420_tests"), "qm4420_tests"},
    });
    // Only a leading separator makes a path absolute; a drive-letter form and empty text do not.
    EXPECT_TRUE(Path::is_absolute("/a"));
    EXPECT_TRUE(Path::is_absolute("\\a"));
    EXPECT_FALSE(Path::is_absolute("C:/a"));
    EXPECT_FALSE(Path::is_absolute(""));
    EXPECT_TRUE(Path("/x").is_absolute());
}

TEST(PathBuild, AppendKeepsOneSeparator)
{
    // Appending keeps one separator at the join, but a doubled one at the start of the added part
    // survives; appending empty text leaves a trailing separator, and empty onto empty gives /.
    expect_all({
        {Path(Path("a/"), "b").text(), "a/b"},
        {Path(Path("a"), "/b").text(), "a/b"},
        {Path(Path("a"), "//b").text(), "a//b"},
        {Path(Path("a"), "").text(), "a/"},
        {Path(Path("a/"), "").text(), "a/"},
        {Path(Path(""), "").text(), "/"},
        {Path(Path(""), "b\\c").text(), "b/c"},
        {(Path("a") + "b").text(), "a/b"},
        {(Path("a") + std::string("b")).text(), "a/b"},
        {(Path("a", Path::SlashType::Back) + "b").text(), "a\\b"},
    });
}

TEST(PathBuild, NullTextIsRefused)
{
    const char* null_text = nullptr;
    // A null char pointer throws std::logic_error both in the constructor and in operator+.
    EXPECT_THROW(Path{null_text}, std::logic_error);
    EXPECT_THROW(Path("a") + null_text, std::logic_error);
}

TEST(PathClean, RemovesDotSegmentsAndTerminates)
{
    // Each .. cancels the name before it, and ..b counts as a name; a trailing lone . is kept;
    // after a leading root a surplus .. is dropped, while in a relative path it stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/./b/../c", "/a/c"},
        {"/a/..b/c", "/a/..b/c"},
        {"/a/b/..", "/a"},
        {"/a/..", ""},
        {"a/./././b", "a/b"},
        {"a/.", "a/."},
        {"/a/b/c/../../d", "/a/d"},
        // ".." with no name before it to cancel: must terminate.
        {"a/../b", "b"},
        {"a/..", ""},
        {"/../x", "/x"},
        {"/..", "/"},
        {"/a/../../x", "/x"},
        {"../x", "../x"},
        {"../../x", "../../x"},
        {"a/../../b", "../b"},
    };
    for (const auto& c : cases) {
        Path p(c.first);
        p.clean();
        EXPECT_EQ(c.second, p.text()) << "clean of " << c.first;
    }
    Path back("\\a\\.\\b\\..\\c", Path::SlashType::Back);
    back.clean();
    EXPECT_EQ("\\a\\c", back.text());
}

TEST(PathParts, KeepsEmptyPartsTrimmed)
{
    // Each separator splits, so a leading one gives an empty first part and a doubled one an empty
    // middle part; parts are trimmed of spaces, and blank text gives one empty part.
    EXPECT_EQ((Strings{"", "a", "b"}), Path("/a/b").parts());
    EXPECT_EQ((Strings{"a", ""}), Path("a/").parts());
    EXPECT_EQ((Strings{"", "a", "", "b"}), Path("/a//b").parts());
    EXPECT_EQ((Strings{""}), Path("   ").parts());
    EXPECT_EQ((Strings{"a", "b"}), Path(" a \\ b ", Path::SlashType::Back).parts());
}

TEST(PathParts, ParentPath)
{
    // A trailing separator is ignored before taking the parent; the root is its own parent, and a
    // name with no separator has the empty parent.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b", "/a"}, {"/a", "/"},   {"/a/b/", "/a"}, {"a", ""},   {"//", "/"},
        {"/", "/"},     {"a\\b", "a"}, {"", ""},        {"   ", ""}, {"a/b/c", "a/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, Path::parent_path(c.first)) << "parent of '" << c.first << "'";
    }
}

TEST(PathRelative, Difference)
{
    // The result leads from the second path to the first, with one .. for each part of the second
    // not shared: /x from /a/b is ../../x; an empty second path leaves the first unchanged.
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
        {{"/a/b/c", "/a"}, "b/c"},    {{"/a/x", "/a/b"}, "../x"}, {{"/a", "/a"}, ""},
        {{"/a/b", "/a/./c"}, "../b"}, {{"a/b", "/a"}, "b"},       {{"/a/b", ""}, "/a/b"},
        {{"/x", "/a/b"}, "../../x"},
    };
    for (const auto& c : cases) {
        const Path result = Path(c.first.first) - Path(c.first.second);
        EXPECT_EQ(c.second, result.text()) << c.first.first << " - " << c.first.second;
        EXPECT_EQ(Path::SlashType::Forward, result.slash_type());
    }
}

TEST(PathRelative, MakeAbsolute)
{
    // A relative path is joined onto the base and cleaned, with surplus .. stopping at the root; .
    // and a name ending in a dot gain a trailing separator, and empty text gives the base itself.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"logs/../data/./x.log", "/srv/app/data/x.log"},
        {"sub/", "/srv/app/sub/"},
        {".", "/srv/app/"},
        {"../../../x", "/x"},
        {"", "/srv/app"},
        {"/etc/x", "/etc/x"},
        {"name.", "/srv/app/name./"},
    };
    for (const auto& c : cases) {
        Path p(c.first);
        p.make_absolute("/srv/app");
        EXPECT_EQ(c.second, p.text()) << "absolute of '" << c.first << "'";
    }
}

TEST(PathCompare, OrderAndEquality)
{
    // Comparison ignores slash type and is case sensitive by default, so /A sorts before /a;
    // contains is a prefix test on the text, so /ab/c contains /a.
    EXPECT_EQ(0, Path("/a/b").compare(Path("\\a\\b", Path::SlashType::Back)));
    EXPECT_EQ(0, Path("/A").case_insensitive_compare(Path("/a")));
    EXPECT_EQ(-1, Path("/A").compare(Path("/a")));
    EXPECT_EQ(1, Path("/b").compare(Path("/a")));
    EXPECT_EQ(1, Path("/\xC3").compare(Path("/a"))); // bytes compare unsigned
    EXPECT_EQ(0, Path("/a/x.txt").compare_without_extensions(Path("/a/x.log")));
    EXPECT_EQ(-1, Path("/a/x.txt").compare_without_extensions(Path("/a/y.txt")));
    EXPECT_TRUE(Path("/ab/c").contains(Path("/a")));
    EXPECT_FALSE(Path("/a").contains(Path("/ab")));
    EXPECT_TRUE(Path("a/b") == Path("a\\b", Path::SlashType::Back));
    EXPECT_TRUE(Path("a/b") != Path("a/B"));
    EXPECT_TRUE(Path("/a") < Path("/b"));
    EXPECT_TRUE(Path::compare("x\\y", "x/y"));
    EXPECT_FALSE(Path::compare("x/y", "x/y/"));
}

TEST(PathValue, CopiesAllFields)
{
    // Assignment carries the slash type and case sensitivity along with the text.
    Path original("a\\b", Path::SlashType::Back);
    Path copy;
    copy = original;
    EXPECT_EQ(Path::SlashType::Back, copy.slash_type());
    EXPECT_EQ("a\\b", copy.text());
    EXPECT_TRUE(copy.case_sensitive());
    const Path& same = copy; // self-assignment through an alias
    copy = same;
    EXPECT_EQ("a\\b", copy.text());
}

} // namespace
