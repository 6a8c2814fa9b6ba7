/*
 * Checks the Uri wrapper over uriparser. It covers decoded component accessors, default ports per
 * scheme, typed query lookups and the order of query items and visits. It also covers how
 * unparsable text becomes a file URI or escaped reference, the makers for null pointers and Path
 * objects, equality, and make_relative. make_uri returns a shared pointer, and most tests assert
 * it before dereferencing. The resolve helper calls uriparser directly, so make_relative is
 * checked against a resolver apart from the class itself.
 */
#include "tulvar/uri.h"

#include "tulvar/duration.h"
#include "tulvar/path.h"

#include <gtest/gtest.h>
#include <uriparser/Uri.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tulvar::make_uri;
using Strings = std::vector<std::string>;

// The text of each value, "(null)" for a key without "=".
Strings texts(const std::vector<tulvar::Uri::QueryValue>& values)
{
    Strings result;
    for (const auto& value : values)
        result.push_back(value ? *value : "(null)");
    return result;
}

// Calling port() here must throw std::out_of_range with "unsupported scheme"; returning any value
// is recorded as a failure.
void expect_out_of_range(const tulvar::Uri& uri)
{
    try {
        uri.port();
        ADD_FAILURE() << uri.text() << " gave a port";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "unsupported scheme");
    }
}

TEST(Uri, ComponentsAreDecoded)
{
    const auto uri = make_uri("ftp://us%65r@srv:2121/a/b%20c/?k=1&flag&k=2#t%6Fp");
    ASSERT_TRUE(uri);
    // text() gives back the input as written, while the accessors decode: "us%65r" reads as "user"
    // and the fragment as "top".
    EXPECT_EQ(uri->text(), "ftp://us%65r@srv:2121/a/b%20c/?k=1&flag&k=2#t%6Fp");
    EXPECT_TRUE(uri->has_scheme());
    EXPECT_EQ(uri->scheme(), "ftp");
    EXPECT_EQ(uri->user_info(), "user");
    EXPECT_EQ(uri->host(), "srv");
    EXPECT_TRUE(uri->has_port());
    EXPECT_EQ(uri->port(), 2121);
    // A trailing slash gives an empty last segment; segments are decoded, while path() stays
    // encoded.
    EXPECT_EQ(uri->segments(), (Strings{"a", "b c", ""}));
    EXPECT_EQ(uri->path(), "/a/b%20c/");
    EXPECT_EQ(uri->fragment(), "top");
    EXPECT_EQ(texts(uri->query_values("k")), (Strings{"1", "2"}));
    // A key without "=" gives one null value.
    EXPECT_EQ(texts(uri->query_values("flag")), (Strings{"(null)"}));
    EXPECT_TRUE(uri->query_values("absent").empty());
    // The scheme is returned in lower case.
    EXPECT_EQ(make_uri("HTTP://Host/")->scheme(), "http");
}

struct PortCase
{
    const char* text;
    bool has_port;
    // has_port tells whether the text carries port digits; port is what port() must return.
    int port; // -1: no port and no default
};

TEST(Uri, PortsAndDefaultPorts)
{
    // Defaults follow the scheme: 21 for ftp, 80 for http, 443 for https and 161 for snmp. A colon
    // with no digits counts as no port. Numbers above 65535 still set has_port, but port() falls
    // back to the default. file, rs232 and a reference without scheme have no default.
    const PortCase cases[] = {
        {"ftp://srv/a", false, 21},
        {"http://srv/", false, 80},
        {"HTTPS://srv/", false, 443},
        {"snmp://srv", false, 161},
        {"http://srv:/", false, 80},
        {"http://srv:0/", true, 0},
        {"http://srv:8080/", true, 8080},
        {"http://srv:65535/", true, 65535},
        // Numbers that are no port give the default rather than wrapping
        // (65616 would wrap to 80).
        {"ftp://srv:65616/", true, 21},
        {"https://srv:65536/", true, 443},
        {"http://srv:99999999999999999999/", true, 80},
        {"file:///tmp/x", false, -1},
        {"rs232://srv:70000", true, -1},
        {"/tmp/x", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto uri = make_uri(c.text);
        ASSERT_TRUE(uri);
        EXPECT_EQ(uri->has_port(), c.has_port);
        // A negative expected port means port() must throw.
        if (c.port < 0)
            expect_out_of_range(*uri);
        else
            EXPECT_EQ(uri->port(), c.port);
    }
}

TEST(Uri, TypedQueryValuesTakeTheFirstValueOrTheDefault)
{
    const auto uri = make_uri("ftp://srv/a?k=1&flag&k=2&bad=x7&neg=-3&name=a+b%26c&on=yes&off=0");
    ASSERT_TRUE(uri);
    // Only the first of repeated keys counts: k gives 1, not 2.
    EXPECT_EQ(uri->query<int>("k", 7), 1);
    // A bare key, an absent key and text that is not wholly a number all give the default.
    EXPECT_EQ(uri->query<int>("flag", 7), 7);
    EXPECT_EQ(uri->query<int>("absent", 7), 7);
    EXPECT_EQ(uri->query<int>("bad", 7), 7);
    EXPECT_EQ(uri->query<int>("neg", 7), -3);
    EXPECT_EQ(uri->query<unsigned char>("k", 9), 1);
    EXPECT_EQ(uri->query<double>("k", 0.5), 1.0);
    // For bool, a bare key reads as true, "yes" as true and "0" as false.
    EXPECT_TRUE(uri->query<bool>("flag", false));
    EXPECT_TRUE(uri->query<bool>("on", false));
    EXPECT_FALSE(uri->query<bool>("off", true));
    EXPECT_FALSE(uri->query<bool>("absent", false));
    // Strings come back decoded, "+" as a space and "%26" as "&". A bare key gives the default.
    EXPECT_EQ(uri->query<std::string>("name", "none"), "a b&c");
    EXPECT_EQ(uri->query<std::string>("flag", "none"), "none");
    EXPECT_EQ(uri->query<std::string>("bad", "none"), "x7");
}

TEST(Uri, SerialPortUri)
{
    // Milliseconds(1000).to_string(0) gives the duration text "PT1S", which is read back below.
    const std::string text =
        "rs232://%2fdev%2fttyACM0?baud=115200&timeout=" + tulvar::Milliseconds(1000).to_string(0);
    EXPECT_EQ(text, "rs232://%2fdev%2fttyACM0?baud=115200&timeout=PT1S");
    const auto uri = make_uri(text);
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->scheme(), "rs232");
    // The host is percent-decoded, so an encoded device path fits in the authority.
    EXPECT_EQ(uri->host(), "/dev/ttyACM0");
    EXPECT_EQ(uri->query<unsigned>("baud", 9600), 115200u);
    EXPECT_EQ(uri->query<int>("baud", 9600), 115200);
    EXPECT_EQ(uri->query<unsigned>("parity", 9600), 9600u);
    const auto timeout = tulvar::Duration::from(uri->query<std::string>("timeout", ""), tulvar::Duration());
    EXPECT_EQ(timeout.to_milliseconds(), 1000);
}

TEST(Uri, QueryItemsAndVisitOrder)
{
    const auto uri = make_uri("http://h/?b=2&a=1&b=3&c");
    ASSERT_TRUE(uri);
    Strings items;
    // query_items is ordered by key, with equal keys kept in text order; visit_query walks the
    // items in text order.
    for (const auto& item : uri->query_items())
        items.push_back(item.first + "=" + (item.second ? *item.second : "(null)"));
    EXPECT_EQ(items, (Strings{"a=1", "b=2", "b=3", "c=(null)"}));

    Strings visited;
    uri->visit_query([&](const std::string& key, const tulvar::Uri::QueryValue& value) {
        visited.push_back(key + "=" + (value ? *value : "(null)"));
    });
    EXPECT_EQ(visited, (Strings{"b=2", "a=1", "b=3", "c=(null)"}));

    // A visitor that throws leaves nothing behind; an empty one throws.
    EXPECT_THROW(uri->visit_query([](const std::string&, const tulvar::Uri::QueryValue&) {
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_THROW(uri->visit_query(tulvar::Uri::QueryVisitor()), std::bad_function_call);

    int calls = 0;
    // A URI without a query never calls the visitor.
    make_uri("http://h/")->visit_query([&](const std::string&, const tulvar::Uri::QueryValue&) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(make_uri("http://h/")->query_items().empty());
}

struct ReferenceCase
{
    std::string input;
    std::string text;
    bool has_scheme;
    Strings segments;
    std::string path;
};

TEST(Uri, ReferencesPathsAndFileNames)
{
    // has_scheme is true only for the rows turned into file URIs. In a reference path, "+" reads
    // as a space. path() rebuilds from segments, so a relative reference gains a leading slash and
    // a drive colon becomes %3A. Backslashes count as separators, and doubled separators collapse.
    // A leading double backslash becomes the host.
    const ReferenceCase cases[] = {
        {"/qm4420/config.json",
         "/qm4420/config.json",
         false,
         {"qm4420", "config.json"},
         "/qm4420/config.json"},
        {"/qm4420/", "/qm4420/", false, {"qm4420", ""}, "/qm4420/"},
        {"a+b", "a+b", false, {"a b"}, "/a%20b"},
        {"/tmp/x", "/tmp/x", false, {"tmp", "x"}, "/tmp/x"},
        {"", "", false, {}, ""},
        // Text that does not parse becomes a file URI or an escaped reference.
        {"/tmp/a b", "file:///tmp/a%20b", true, {"tmp", "a b"}, "/tmp/a%20b"},
        {"a b", "a%20b", false, {"a b"}, "/a%20b"},
        {"C:\\dir\\f.txt", "file:///C:/dir/f.txt", true, {"C:", "dir", "f.txt"}, "/C%3A/dir/f.txt"},
        {"C:/dir/f.txt", "file:///C:/dir/f.txt", true, {"C:", "dir", "f.txt"}, "/C%3A/dir/f.txt"},
        {"C:/dir\\/f.txt", "file:///C:/dir/f.txt", true, {"C:", "dir", "f.txt"}, "/C%3A/dir/f.txt"},
        {"g:h", "file:///g:h", true, {"g:h"}, "/g%3Ah"},
        {"\\\\server\\share\\f", "file://server/share/f", true, {"share", "f"}, "/share/f"},
        // The parser never reads past a NUL byte.
        {std::string("a\0b", 3), "a", false, {"a"}, "/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto uri = make_uri(c.input);
        ASSERT_TRUE(uri);
        EXPECT_EQ(uri->text(), c.text);
        EXPECT_EQ(uri->has_scheme(), c.has_scheme);
        EXPECT_EQ(uri->segments(), c.segments);
        EXPECT_EQ(uri->path(), c.path);
    }

    // file_path gives the decoded local path, and keeps backslashes for a drive path.
    EXPECT_EQ(make_uri("/tmp/a b")->file_path(), "/tmp/a b");
    EXPECT_EQ(make_uri("/tmp/a b")->scheme(), "file");
    EXPECT_EQ(make_uri("C:\\dir\\f.txt")->file_path(), "C:\\dir\\f.txt");
    EXPECT_EQ(make_uri("\\\\server\\share\\f")->host(), "server");
    // The query and fragment are not part of the file path.
    EXPECT_EQ(make_uri("file:///home/u/a%20b?x=1#f")->file_path(), "/home/u/a b");
    EXPECT_EQ(make_uri("file:///")->file_path(), "/");
}

TEST(Uri, MakersForTextPointersAndPaths)
{
    // A null char pointer gives a null Uri.
    EXPECT_EQ(make_uri(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(make_uri("/a")->text(), "/a");
    // An absolute Path becomes a file URI with spaces encoded and backslashes turned into slashes;
    // a relative one stays a reference without scheme.
    EXPECT_EQ(make_uri(tulvar::Path("/tmp/a b"))->text(), "file:///tmp/a%20b");
    EXPECT_EQ(make_uri(tulvar::Path("/tmp/x"))->text(), "file:///tmp/x");
    EXPECT_EQ(make_uri(tulvar::Path("C:\\x\\y z"))->text(), "file:///C:/x/y%20z");
    const auto relative = make_uri(tulvar::Path("dir\\f"));
    ASSERT_TRUE(relative);
    EXPECT_FALSE(relative->has_scheme());
    EXPECT_EQ(relative->segments(), (Strings{"dir", "f"}));
}

TEST(Uri, EqualsComparesSchemeHostAndPath)
{
    const auto uri = make_uri("ftp://srv/a?x#y");
    // Scheme case, user info, an explicit port 21, and the query and fragment on the other side do
    // not affect the result. Host case and path do.
    EXPECT_TRUE(make_uri("FTP://srv/a")->equals(*uri));
    EXPECT_TRUE(make_uri("ftp://user@srv:21/a")->equals(*uri));
    EXPECT_FALSE(make_uri("ftp://SRV/a")->equals(*uri));
    EXPECT_FALSE(make_uri("ftp://srv/b")->equals(*uri));
    EXPECT_FALSE(make_uri("http://srv/a")->equals(*uri));
}

// Resolves a reference against a base with uriparser itself, to check what
// make_relative produced.
std::string resolve(const std::string& base, const std::string& reference)
{
    // All three structures start zeroed and are freed at the end, whether or not parsing reached
    // them.
    UriUriA base_uri{};
    UriUriA reference_uri{};
    UriUriA resolved{};
    // Any failing step leaves "(failed)", which matches no target.
    std::string text = "(failed)";
    if (uriParseSingleUriExA(&base_uri, base.data(), base.data() + base.size(), nullptr) == URI_SUCCESS &&
        uriParseSingleUriExA(&reference_uri, reference.data(), reference.data() + reference.size(),
                             nullptr) == URI_SUCCESS &&
        uriAddBaseUriA(&resolved, &reference_uri, &base_uri) == URI_SUCCESS) {
        int length = 0;
        // The length excludes the terminating NUL, hence length + 1 for the buffer and for the
        // size given to uriToStringA.
        uriToStringCharsRequiredA(&resolved, &length);
        std::vector<char> buffer(length + 1);
        if (uriToStringA(buffer.data(), &resolved, length + 1, nullptr) == URI_SUCCESS)
            text = buffer.data();
    }
    uriFreeUriMembersA(&resolved);
    uriFreeUriMembersA(&reference_uri);
    uriFreeUriMembersA(&base_uri);
    return text;
}

TEST(Uri, MakeRelativeGivesReferencesThatResolveBack)
{
    // The targets of the normal examples of RFC 3986 section 5.4.1 ("g:h"
    // aside: a one-letter scheme reads as a drive letter).
    const std::string base = "http://a/b/c/d;p?q";
    const char* targets[] = {
        "ftp://a/b/c/g",
        "http://a/b/c/g",
        "http://a/b/c/g/",
        "http://a/g",
        "http://g",
        "http://a/b/c/d;p?y",
        "http://a/b/c/g?y",
        "http://a/b/c/d;p?q#s",
        "http://a/b/c/g#s",
        "http://a/b/c/g?y#s",
        "http://a/b/c/;x",
        "http://a/b/c/g;x",
        "http://a/b/c/g;x?y#s",
        "http://a/b/c/d;p?q",
        "http://a/b/c/",
        "http://a/b/",
        "http://a/b/g",
        "http://a/",
    };
    const auto base_uri = make_uri(base);
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        // The reference from make_relative, resolved against the base, must give the target back.
        // A target with another scheme, like ftp, has to stay absolute for that.
        const auto relative = make_uri(target)->make_relative(base_uri);
        ASSERT_TRUE(relative);
        EXPECT_EQ(resolve(base, relative->text()), target) << relative->text();
    }
    // The shortest forms are pinned: a sibling is just its name, and going up two directories
    // gives "../../g".
    EXPECT_EQ(make_uri("http://a/b/c/g")->make_relative(base_uri)->text(), "g");
    EXPECT_EQ(make_uri("http://a/g")->make_relative(base_uri)->text(), "../../g");
}

TEST(Uri, MakeRelativeWithoutSchemeOrBase)
{
    // A URI without a scheme cannot be made relative, so the result is null.
    EXPECT_EQ(make_uri("/a/b")->make_relative(make_uri("http://a/")), nullptr);
    // With a null base, the URI comes back as it is.
    EXPECT_EQ(make_uri("http://a/b")->make_relative(nullptr)->text(), "http://a/b");
    // A base without scheme cannot take the reference: the URI comes back whole.
    EXPECT_EQ(make_uri("http://a/b")->make_relative(make_uri("/a/"))->text(), "http://a/b");
}

} // namespace
