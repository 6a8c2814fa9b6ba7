// A real CivetWeb server on 127.0.0.1 with every route of the service
// registered over a real settings store, document cache and notifiers on
// temporary paths, as the service sets them up.
#pragma once

#include "cache.h"
#include "change_notifier.h"
#include "http_client.h"
#include "routes/i_route.h"
#include "service.pb.h"
#include "settings/app_config.h"

#include "qm_test/temp_dir.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace route_test {

// What the routes are given in place of the real settings store and
// document cache: each wrapper gets the real one and returns what the routes
// use, so a test can hold a request inside a change. Empty: the real one.
struct StoreWrappers
{
    std::function<std::shared_ptr<app_config>(std::shared_ptr<app_config>)> settings;
    std::function<std::shared_ptr<cache>(std::shared_ptr<cache>)> documents;
};

// A document cache that passes every call on to another one: the base of
// the tests' caches that hold or count some of the calls.
class PassingDocuments : public cache
{
public:
    explicit PassingDocuments(std::shared_ptr<cache> inner) : inner_(std::move(inner)) {}

    std::shared_ptr<VpCfg::CConfig> get_config() override { return inner_->get_config(); }
    std::shared_ptr<VpSts::CStatus> get_status() override { return inner_->get_status(); }
    bool set_config(const std::shared_ptr<VpCfg::CConfig>& config) override
    {
        return inner_->set_config(config);
    }
    bool update_config(const config_change& change) override { return inner_->update_config(change); }
    settings_and_config get_backup() override { return inner_->get_backup(); }
    bool restore_backup(const std::shared_ptr<VpCfg::CConfig>& config,
                        const std::shared_ptr<qm4420::Config>& settings) override
    {
        return inner_->restore_backup(config, settings);
    }
    bool set_status(const std::shared_ptr<VpSts::CStatus>& status) override
    {
        return inner_->set_status(status);
    }

protected:
    const std::shared_ptr<cache> inner_;
};

class RouteServer
{
public:
    // The asset folder holds `stylesheet.css`, `qm4420.js`, `jquery.min.js`
    // and `licensing.html` copied from the repository (and Debian's jQuery).
    // `settings` and `documents` stay the real ones.
    explicit RouteServer(const StoreWrappers& wrappers = {});
    // Stops the server before the routes and what they hold are released.
    ~RouteServer();

    std::string url(const std::string& path) const;
    // The bytes of the server's whole reply to the raw request text.
    std::string raw(const std::string& request_text, bool close_sending = false) const;
    // The stored settings are still `before` and no settings change was
    // announced; `what` names the case in a failure.
    void expect_unchanged(const qm4420::Config& before, const std::string& what) const;
    // Puts a directory where the settings file was, so that every save of
    // the settings fails, even as root.
    void make_settings_file_unwritable() const;
    // Puts a directory with a file in it at the name the settings file is
    // written under before it takes its place, so that every save of the
    // settings fails, even as root, while the file stays as it is;
    // `unblock_settings_saves` takes it away again.
    void block_settings_saves() const;
    void unblock_settings_saves() const;

    qm_test::TempDir dir{"qm4420-routes"};
    std::string assets;
    std::shared_ptr<app_config> settings;
    std::shared_ptr<cache> documents;
    std::shared_ptr<ChangeNotifier> settings_changed = std::make_shared<ChangeNotifier>();
    std::shared_ptr<ChangeNotifier> config_changed = std::make_shared<ChangeNotifier>();
    int port = 0;

private:
    std::vector<std::shared_ptr<IRoute>> routes_;
    std::unique_ptr<CivetServer> server_;
};

// A configuration whose output 0 is an image-controller output with the
// given brightness limits and `clusters` cluster display interfaces, as XML.
std::string sample_config(float min_level = 10.9f, float max_level = 95.2f, unsigned clusters = 2);

// A status document with an image-controller output and `clusters` cluster
// display interfaces.
std::shared_ptr<VpSts::CStatus> sample_status(unsigned clusters = 7);

// "\r\n"-joined head lines followed by the empty line.
std::string head(const std::vector<std::string>& lines);

} // namespace route_test
