/*
 * Starts a real CivetWeb server on a loopback port the system chooses, with the service's routes
 * attached over a settings store and document cache kept in a temporary directory. The constructor
 * copies the assets the routes serve, builds the stores, starts the server and only then registers
 * each route under its prefix. Tests pass raw request text through raw() or use url() with an HTTP
 * client, and they look at the stores and notifiers directly. The helpers that break settings
 * saves put directories where the store writes files. sample_config, sample_status and head build
 * inputs and expected replies.
 */
#include "route_server.h"

#include "routes/backup_route.h"
#include "routes/config_route.h"
#include "routes/licensing_route.h"
#include "routes/root_route.h"
#include "routes/sysctrl_route.h"

#include "config/config_root.h"
#include "config/display_interfaces.h"
#include "config/outputs.h"
#include "status/display_interfaces.h"
#include "status/outputs.h"
#include "status/status.h"

#include "qm_test/file_bytes.h"
#include "tulvar/atomic_file.h"

#include <CivetServer.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace route_test {

namespace {

// Opens a connection to 127.0.0.1:port and closes it at once.
void knock(int port)
{
    // Any failure to get a socket just skips this knock; the destructor's loop tries again 10 ms
    // later.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return;
    }
    // Zeroed first so fields not set here, such as padding, hold no stray bytes.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::close(fd);
}

} // namespace

RouteServer::RouteServer(const StoreWrappers& wrappers)
{
    // Assets live in a folder of the temporary directory, so each server serves its own copies and
    // they are removed with it.
    assets = dir.file("assets") + "/";
    EXPECT_EQ(::mkdir(assets.c_str(), 0755), 0);
    for (const char* name : {"stylesheet.css", "qm4420.js", "licensing.html"}) {
        qm_test::write_bytes(assets + name,
                             qm_test::read_bytes(std::string(QM_SOURCE_DIR) + "/assets/" + name));
    }
    qm_test::write_bytes(assets + "jquery.min.js",
                         qm_test::read_bytes("/usr/share/javascript/jquery/jquery.min.js"));

    // The settings file and the XML document are paths in the same temporary directory, so tests
    // start from empty stores.
    settings = build_app_config(dir.file("qm4420.conf"));
    documents = buildCache(settings, dir.file("config.xml"));

    // As the service sets up its server, with its request time-out, and a
    // port the system picks. A test's own client reading a reply of a
    // hundred megabytes may fall seconds behind on a loaded machine under the
    // sanitizers; a shorter time-out would cut the reply there.
    const std::vector<std::string> options = {"listening_ports",    "127.0.0.1:0", "num_threads", "3",
                                              "request_timeout_ms", "5000"};
    // With port 0 the system assigns a free port; getListeningPorts reports which one, so parallel
    // tests do not collide.
    server_ = std::make_unique<CivetServer>(options);
    const auto ports = server_->getListeningPorts();
    EXPECT_FALSE(ports.empty());
    // If no port was reported, the failure is recorded and port stays 0, so later requests fail
    // rather than reach another server.
    port = ports.empty() ? 0 : ports.front();

    // Wrappers change only what the routes are given; the fixture's settings and documents members
    // stay the real stores, so tests can inspect them while a wrapper holds a request.
    const auto routes_settings = wrappers.settings ? wrappers.settings(settings) : settings;
    const auto routes_documents = wrappers.documents ? wrappers.documents(documents) : documents;
    const std::vector<std::pair<std::string, std::shared_ptr<IRoute>>> table = {
        {"/qm4420/licensing", buildLicensingRoute(assets)},
        {"/qm4420/config", buildConfigRoute(routes_settings, settings_changed, routes_documents)},
        {"/qm4420/assets", buildRootRoute(assets)},
        {"/qm4420/backup", buildBackupRoute(routes_settings, settings_changed, routes_documents)},
        {"/quellorn/syscontrol/1.0", buildSysCtrlRoute(routes_documents, config_changed)},
    };
    // addHandler gets a raw pointer, so routes_ keeps each route alive as long as the server may
    // call it.
    for (const auto& entry : table) {
        routes_.push_back(entry.second);
        server_->addHandler(entry.first, entry.second.get());
    }
}

// server_ is declared after routes_ and so is destroyed first; close() here already stops request
// handling before the routes go.
RouteServer::~RouteServer()
{
    // CivetWeb's listening thread sees the stop only when its wait on the
    // listening socket ends, up to two seconds later when no client comes;
    // knocking on the port while the server stops lets it go at once.
    std::atomic<bool> stopped{false};
    // The knocker keeps connecting until close() has returned, since one knock may come before the
    // listening thread next waits.
    std::thread knocker([this, &stopped] {
        while (!stopped) {
            knock(port);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    server_->close();
    stopped = true;
    knocker.join();
}

std::string RouteServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string RouteServer::raw(const std::string& request_text, bool close_sending) const
{
    return raw_exchange(port, request_text, close_sending);
}

// Two checks: the stored message equals `before` field for field, and take() on the settings
// notifier reports no pending change.
void RouteServer::expect_unchanged(const qm4420::Config& before, const std::string& what) const
{
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*settings->get(), before)) << what;
    EXPECT_FALSE(settings_changed->take()) << what;
}

void RouteServer::make_settings_file_unwritable() const
{
    // Replacing the file with a directory of the same name makes any write to that path fail,
    // whatever the process's permissions.
    const std::string path = dir.file("qm4420.conf");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
}

namespace {

// The directory that blocks the settings saves, and the file in it.
std::string save_obstacle(const RouteServer& server)
{
    // The name atomic_file writes to before renaming onto the settings file; a directory there
    // makes the save fail while the settings file itself stays as it was.
    return tulvar::atomic_temporary_path(server.dir.file("qm4420.conf"));
}
std::string save_obstacle_content(const RouteServer& server)
{
    // A file inside the directory keeps it non-empty, so a save cannot simply remove it.
    return save_obstacle(server) + "/kept";
}

} // namespace

void RouteServer::block_settings_saves() const
{
    ASSERT_EQ(::mkdir(save_obstacle(*this).c_str(), 0755), 0);
    qm_test::write_bytes(save_obstacle_content(*this), "not the settings store's");
}

void RouteServer::unblock_settings_saves() const
{
    // The file has to go before the directory, since rmdir only removes an empty one.
    ASSERT_EQ(::unlink(save_obstacle_content(*this).c_str()), 0);
    ASSERT_EQ(::rmdir(save_obstacle(*this).c_str()), 0);
}

std::string sample_config(float min_level, float max_level, unsigned clusters)
{
    VpCfg::CConfig config;
    auto* output = new VpCfg::ImageControllerOutput;
    output->Dimming.MinLevel = min_level;
    output->Dimming.MaxLevel = max_level;
    // Clusters are numbered from 1, so the default of 2 gives interfaces 1 and 2.
    for (unsigned i = 0; i < clusters; ++i) {
        auto* cluster = new VpCfg::ClusterControllerDisplayInterface;
        cluster->Number = i + 1;
        output->DisplayInterfaces.Add(cluster);
    }
    config.Outputs.Add(output);
    std::string text;
    EXPECT_EQ(config.SerializeToString(text), 1);
    return text;
}

std::shared_ptr<VpSts::CStatus> sample_status(unsigned clusters)
{
    auto status = std::make_shared<VpSts::CStatus>();
    auto* output = new VpSts::ImageControllerOutput;
    for (unsigned i = 0; i < clusters; ++i) {
        auto* cluster = new VpSts::ClusterControllerDisplayInterface;
        cluster->number = i + 1;
        output->DisplayInterfaces.Add(cluster);
    }
    status->Outputs.Add(output);
    return status;
}

// Each line gets CRLF, then one more CRLF ends the head: head({"A"}) is "A\r\n\r\n".
std::string head(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text + "\r\n";
}

} // namespace route_test
