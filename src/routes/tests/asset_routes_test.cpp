// The asset and notice routes serving files of the asset folder.
#include "route_server.h"

#include "qm_test/file_bytes.h"
#include "qm_test/log_capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using route_test::head;
using route_test::raw_request;
using route_test::request;

namespace {

// Each test gets its own RouteServer. file() returns the bytes stored in that server's asset
// folder, so replies can be compared with them.
class Assets : public testing::Test
{
protected:
    std::string file(const std::string& name) const { return qm_test::read_bytes(server.assets + name); }

    route_test::RouteServer server;
};

} // namespace

TEST_F(Assets, ServedAsAttachmentsByType)
{
    const std::string css = file("stylesheet.css");
    ASSERT_FALSE(css.empty());
    // The whole raw reply must equal these header lines in this order, followed by the file's
    // bytes.
    EXPECT_EQ(server.raw(raw_request("GET", "/qm4420/assets/stylesheet.css")),
              head({"HTTP/1.1 200 OK", "Content-Type: text/css",
                    "Content-Disposition: attachment; filename=\"stylesheet.css\"",
                    "Content-Length: " + std::to_string(css.size())}) +
                  css);
    // Both scripts get the JavaScript type from their extension alone.
    for (const char* name : {"qm4420.js", "jquery.min.js"}) {
        const auto reply = request("GET", server.url(std::string("/qm4420/assets/") + name));
        EXPECT_EQ(reply.status, 200) << name;
        EXPECT_EQ(reply.header("Content-Type"), "application/javascript") << name;
        EXPECT_EQ(reply.body, file(name)) << name;
    }
    // Only the last segment names the file.
    EXPECT_EQ(request("GET", server.url("/qm4420/assets/sub/stylesheet.css")).body, css);
    // An empty file is still served, with a length of "0".
    qm_test::write_bytes(server.assets + "empty.css", "");
    EXPECT_EQ(request("GET", server.url("/qm4420/assets/empty.css")).header("Content-Length"), "0");
}

TEST_F(Assets, MissingFilesAndOtherTypes)
{
    qm_test::ScopedLogCapture log;
    // A missing file answers 404 and logs exactly one Error line that holds the full path.
    EXPECT_EQ(request("GET", server.url("/qm4420/assets/missing.css")).status, 404);
    EXPECT_EQ(log->count(tulvar::TraceLevel::Error, "file not found: " + server.assets + "missing.css"), 1u);
    // licensing.html exists but is html, so the asset route answers 500. missing.html answers 404
    // because existence is checked before the type.
    EXPECT_EQ(request("GET", server.url("/qm4420/assets/licensing.html")).status, 500);
    EXPECT_EQ(request("GET", server.url("/qm4420/assets/missing.html")).status, 404);
}

TEST_F(Assets, NoRequestLeavesTheAssetFolder)
{
    // A file beside the asset folder, and a folder inside it named like a
    // style sheet.
    qm_test::write_bytes(server.dir.file("secret.css"), "secret");
    // A directory named like a style sheet must not be served as a file either.
    ASSERT_EQ(::mkdir((server.assets + "folder.css").c_str(), 0755), 0);
    // These paths aim at the folder itself, its parent, the file beside it and the directory
    // inside it, both plainly and percent-encoded. No reply may carry the secret text.
    for (const char* path :
         {"/qm4420/assets/..", "/qm4420/assets/.", "/qm4420/assets/", "/qm4420/assets/%2e%2e",
          "/qm4420/assets/..%2fsecret.css", "/qm4420/assets/%2e%2e%2fsecret.css",
          "/qm4420/assets/../secret.css", "/qm4420/assets/folder.css"}) {
        const std::string reply = server.raw(raw_request("GET", path));
        EXPECT_EQ(reply.find("secret"), std::string::npos) << path;
        // rfind at position 0 checks whether the reply starts with a 200 status line.
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), std::string::npos) << path << "\n" << reply.substr(0, 40);
    }
}

TEST_F(Assets, NoticePage)
{
    const std::string page = file("licensing.html");
    const std::string expected = head({"HTTP/1.1 200 OK", "Content-Type: text/html",
                                       "Content-Length: " + std::to_string(page.size())}) +
                                 page;
    EXPECT_EQ(server.raw(raw_request("GET", "/qm4420/licensing")), expected);
    // A longer path and a query string still give the same page.
    EXPECT_EQ(server.raw(raw_request("GET", "/qm4420/licensing/any/path?x=1")), expected);
    // The page must name each of these libraries.
    for (const char* shipped :
         {"protobuf", "libxml2", "CivetWeb", "Boost", "Abseil", "uriparser", "jQuery", "Catch"}) {
        EXPECT_NE(page.find(shipped), std::string::npos) << shipped;
    }

    // With the page removed, the notice route answers 404 and logs one Error line that names the
    // page's path.
    ASSERT_EQ(std::remove((server.assets + "licensing.html").c_str()), 0);
    qm_test::ScopedLogCapture log;
    EXPECT_EQ(request("GET", server.url("/qm4420/licensing")).status, 404);
    EXPECT_EQ(log->count(tulvar::TraceLevel::Error, "file not found: " + server.assets + "licensing.html"),
              1u);
}
