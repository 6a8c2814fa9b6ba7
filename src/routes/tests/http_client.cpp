/*
 * Test-side HTTP helpers. `request` drives libcurl with explicit headers and body and collects
 * status, headers and body into a `Reply`. For byte-exact checks, `raw_request` builds request
 * text, and `raw_exchange` sends it over a loopback socket opened by `connect_to`.
 * `read_until_closed` then gathers everything until the server closes. Both paths give up only
 * after `qm_test::kHangGuard` without progress, turning a hang into a test failure.
 */
#include "http_client.h"

#include "qm_test/hang_guard.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace route_test {

namespace {

size_t collect_body(char* data, size_t size, size_t count, void* target)
{
    // libcurl treats any return smaller than the bytes it passed as an error and aborts the
    // transfer, so the full count is returned.
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

size_t collect_header(char* data, size_t size, size_t count, void* target)
{
    // Trailing CR/LF is stripped and the line is split at the first ": ". The status line and the
    // blank end line have no such separator and are skipped. A repeated name overwrites the
    // earlier value.
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) {
        (*static_cast<std::map<std::string, std::string>*>(target))[line.substr(0, colon)] =
            line.substr(colon + 2);
    }
    return size * count;
}

} // namespace

Reply request(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
              const std::string& body)
{
    Reply reply;
    CURL* curl = curl_easy_init();
    EXPECT_NE(curl, nullptr);
    if (curl == nullptr) {
        return reply;
    }
    curl_slist* lines = nullptr;
    bool has_type = false;
    for (const auto& header : headers) {
        lines = curl_slist_append(lines, header.c_str());
        // A case-sensitive prefix test: a "content-type:" line in lower case would not stop the
        // empty Content-Type line below from being added.
        has_type = has_type || header.rfind("Content-Type:", 0) == 0;
    }
    // No automatic form type and no waiting for "100 Continue".
    if (!has_type) {
        lines = curl_slist_append(lines, "Content-Type:");
    }
    lines = curl_slist_append(lines, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // Non-GET methods send the body with an explicit size, so wire-format bodies holding zero
    // bytes are sent whole. libcurl does not copy POSTFIELDS, but `body` outlives
    // `curl_easy_perform`.
    if (method != "GET") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    // Only a request that hangs is given up: the largest records take
    // minutes on a loaded machine under the sanitizers, and are not wrong.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(qm_test::kHangGuard.count()));
    // A transport failure is recorded but not returned early, so the reply's status stays 0 when
    // no response arrived.
    const CURLcode result = curl_easy_perform(curl);
    EXPECT_EQ(result, CURLE_OK) << method << " " << url << ": " << curl_easy_strerror(result);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // The header list must stay alive until the transfer ends, so it is freed only after perform.
    curl_slist_free_all(lines);
    curl_easy_cleanup(curl);
    return reply;
}

int connect_to(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that never answers, or never takes what is sent, fails the
    // test instead of hanging it; one that is merely slow is waited for.
    const timeval limit = {static_cast<time_t>(qm_test::kHangGuard.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    // On failure the socket is closed and -1 returned, so callers never read from a half-made
    // connection.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ADD_FAILURE() << "cannot connect to port " << port;
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string read_until_closed(int fd)
{
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
        // Zero is an orderly close. A negative count, such as the receive timeout set by
        // `connect_to`, is a failure.
        if (count <= 0) {
            EXPECT_EQ(count, 0) << "the server did not close the connection";
            break;
        }
        received.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return received;
}

std::string raw_exchange(int port, const std::string& bytes, bool close_sending)
{
    const int fd = connect_to(port);
    if (fd < 0) {
        return "";
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a peer that already closed into an error instead of a
        // SIGPIPE that would kill the test process. The loop then stops and the server's reply is
        // still read.
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A server that closes early is answered; one that holds the
            // connection open without reading it hangs.
            ADD_FAILURE() << "the server took no more of the request after " << sent << " bytes";
            ::close(fd);
            return "";
        }
        if (count <= 0) {
            break;
        }
        sent += static_cast<size_t>(count);
    }
    // Shutting the write half lets the server see end of input while the reply can still be read.
    if (close_sending) {
        ::shutdown(fd, SHUT_WR);
    }
    return read_until_closed(fd);
}

std::string raw_request(const std::string& method, const std::string& path,
                        const std::vector<std::string>& headers, const std::string& body)
{
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& header : headers) {
        text += header + "\r\n";
    }
    if (!body.empty() || method == "PUT" || method == "POST") {
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return text + "\r\n" + body;
}

} // namespace route_test
