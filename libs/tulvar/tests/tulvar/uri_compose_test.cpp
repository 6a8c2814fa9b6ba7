// Composing URIs from parts with query items, and resolving references
// against a base (RFC 3986 section 5.4).

#include "tulvar/uri.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tulvar::make_uri;
using tulvar::Uri;

// Wraps a port number in the shared pointer that make_uri takes for an optional port; passing
// nullptr instead leaves the port out.
std::shared_ptr<unsigned short> port(unsigned short number)
{
    return std::make_shared<unsigned short>(number);
}

// Wraps a path in the shared pointer make_uri takes for an optional path; nullptr leaves it out.
std::shared_ptr<std::string> text(const std::string& value)
{
    return std::make_shared<std::string>(value);
}

TEST(UriComposeTest, PartsAreJoinedAsGiven)
{
    // Scheme, host, port and path are joined with "://" and ":" only; the path's own leading slash
    // separates it from the authority.
    EXPECT_EQ("ftp://srv:21/x", make_uri("ftp", "srv", port(21), text("/x"))->text());
    // A port of 0 is still written.
    EXPECT_EQ("http://h:0", make_uri("http", "h", port(0), nullptr)->text());
    EXPECT_EQ("http://hpath", make_uri("http", "h", nullptr, text("path"))->text())
        << "no separator is added";

    // Nothing is encoded: a path with a space does not parse as a URI and
    // becomes an escaped relative reference instead.
    const auto spaced = make_uri("ftp", "srv", port(21), text("/a b"));
    // make_uri still returns an object for such input; the assertion guards the dereferences
    // below.
    ASSERT_TRUE(spaced);
    EXPECT_FALSE(spaced->has_scheme());
    EXPECT_EQ("", spaced->host());
}

// A null value stands for a key written without "=". Values are form-encoded: a space becomes "+",
// and "&" and "=" become percent groups. Reading them back through query_values gives the original
// text.
TEST(UriComposeTest, QueryItemsAreEncodedValues)
{
    const std::vector<Uri::QueryItem> items = {
        {"k", std::make_shared<const std::string>("a b")},
        {"flag", nullptr},
        {"amp", std::make_shared<const std::string>("x&y=z")},
    };
    const auto uri = make_uri("ftp", "srv", nullptr, "/x", items);
    ASSERT_TRUE(uri);
    EXPECT_EQ("ftp://srv/x?k=a+b&flag&amp=x%26y%3Dz", uri->text());
    ASSERT_EQ(1u, uri->query_values("k").size());
    EXPECT_EQ("a b", *uri->query_values("k").front());
    EXPECT_EQ("x&y=z", *uri->query_values("amp").front());
    ASSERT_EQ(1u, uri->query_values("flag").size());
    // The bare key comes back as one null value, distinct from an empty string.
    EXPECT_EQ(nullptr, uri->query_values("flag").front());

    // An empty item list adds no "?".
    EXPECT_EQ("http://h:8080/p", make_uri("http", "h", port(8080), "/p", {})->text());
}

TEST(UriComposeTest, ResolutionFollowsTheStandardExamples)
{
    const auto base = make_uri("http://a/b/c/d;p?q");
    struct Case
    {
        const char* reference;
        const char* expected;
    };
    const Case cases[] = {
        // Normal examples. A one-letter scheme reads as a drive letter, so
        // the standard's g:h becomes a file URI here; a longer one stays.
        {"g:h", "file:///g:h"},
        {"gg:h", "gg:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        // The parsed base is shared by every row; only the reference text changes.
        const auto resolved = make_uri(base, c.reference);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(c.expected, resolved->text());
    }
}

TEST(UriComposeTest, ResolutionAgainstMissingOrRelativeBases)
{
    // A base made from text resolves like the standard base, and the result keeps the base's
    // scheme.
    const auto resolved = make_uri(make_uri("ftp://srv/a/b/x"), "../c");
    ASSERT_TRUE(resolved);
    EXPECT_EQ("ftp://srv/a/c", resolved->text());
    EXPECT_EQ("ftp", resolved->scheme());

    // With a null base, the reference comes back unresolved.
    const auto alone = make_uri(std::shared_ptr<const Uri>(), "d");
    ASSERT_TRUE(alone);
    EXPECT_EQ("d", alone->text());

    // A base without a scheme cannot resolve a reference, so make_uri returns null.
    EXPECT_EQ(nullptr, make_uri(make_uri("/no/scheme"), "d"));
}

} // namespace
