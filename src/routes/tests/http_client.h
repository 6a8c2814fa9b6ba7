// HTTP clients for the route tests: libcurl for requests whose status,
// headers and body are checked, and a raw socket for replies compared byte
// for byte.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace route_test {

struct Reply
{
    long status = 0;
    // Header names as sent; a later header of the same name wins.
    std::map<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string& name) const
    {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// One request through libcurl. `headers` are "Name: value" lines; without a
// "Content-Type" line the request carries none. It is given up only when it
// is not done within qm_test::kHangGuard.
Reply request(const std::string& method, const std::string& url, const std::vector<std::string>& headers = {},
              const std::string& body = "");

// Sends the bytes to 127.0.0.1:port and returns everything the server
// writes until it closes the connection. With `close_sending`, the sending
// side is shut after the bytes, as a client that has nothing more to send.
std::string raw_exchange(int port, const std::string& bytes, bool close_sending = false);

// A socket connected to 127.0.0.1:port whose receiving and sending give up
// only after qm_test::kHangGuard without progress; -1 (and a test failure)
// when the connection fails.
int connect_to(int port);
// Everything the server writes until it closes the connection; closes the
// socket.
std::string read_until_closed(int fd);

// The request line and head of a plain request with CR LF line ends.
std::string raw_request(const std::string& method, const std::string& path,
                        const std::vector<std::string>& headers = {}, const std::string& body = "");

} // namespace route_test
