#pragma once
// The system-control route: the configuration and status documents and the
// test-pattern list as XML, and changes of the configuration and of its
// first output's dimming. The operation is named by the path after
// "quellorn/syscontrol/1.0/"; a stored change raises the configuration
// notifier. Every request is logged after its answer.

#include "cache.h"
#include "change_notifier.h"
#include "routes/i_route.h"

#include <memory>
#include <string>

class SysCtrlRoute : public IRoute
{
public:
    SysCtrlRoute(std::shared_ptr<cache> documents, std::shared_ptr<ChangeNotifier> notifier);

    bool handleGet(CivetServer* server, mg_connection* connection) override;
    bool handlePut(CivetServer* server, mg_connection* connection) override;
    bool handlePost(CivetServer* server, mg_connection* connection) override;

private:
    int get(const std::string& operation, mg_connection* connection);
    // The status to answer with; 413, with no body read, when the request
    // announces more than the operation takes.
    int put_configuration(mg_connection* connection);
    int put_dimming(mg_connection* connection);
    // Raises the notifier after a stored change and gives the status to
    // answer with: the one the change chose, or 500 when the cache did not
    // store the document the change gave.
    int finish_change(bool stored, int status);
    // The text after the first occurrence of the prefix; false without it.
    bool operation_of(const std::string& path, std::string& operation) const;

    const std::shared_ptr<cache> cache_;
    const std::shared_ptr<ChangeNotifier> notifier_;
    const std::string prefix_;
};

std::shared_ptr<IRoute> buildSysCtrlRoute(const std::shared_ptr<cache>& cache,
                                          const std::shared_ptr<ChangeNotifier>& notifier);

// The fixed list of test patterns the display offers.
extern const char* const test_pattern_list;
