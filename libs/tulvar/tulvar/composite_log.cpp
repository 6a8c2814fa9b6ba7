/*
 * Fans each log line out to sinks kept in a map keyed by their names, so sinks can be added and
 * removed by name while other threads write. One mutex guards the map and the level filter. Sinks
 * are called and released outside that mutex, so a sink's own work never runs while the
 * composite's lock is held.
 */
#include "tulvar/log_sinks.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace tulvar {
namespace tulvar_internal {
namespace {

class CompositeLogImpl final : public CompositeLog
{
public:
    std::string name() const override { return ":composite"; }

    // Writes every sink in name order, outside the lock, from a snapshot that
    // keeps the sinks alive while they are written.
    void write_line(const LogItem& item) override
    {
        // Copies the shared pointers; a sink removed after the copy is still written this once and
        // stays alive until the loop ends.
        std::vector<std::shared_ptr<ILog>> snapshot;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            snapshot.reserve(sinks_.size());
            for (const auto& entry : sinks_) {
                snapshot.push_back(entry.second);
            }
        }
        for (const auto& sink : snapshot) {
            sink->write_line(item);
        }
    }

    bool add(std::shared_ptr<ILog> sink) override
    {
        if (!sink) {
            return false;
        }
        // The name is read before locking, so the sink's code does not run under the lock. emplace
        // keeps an existing sink with the same name and drops this one, yet true is still
        // returned.
        std::string key = sink->name();
        std::lock_guard<std::mutex> lock(mutex_);
        sinks_.emplace(std::move(key), std::move(sink));
        return true;
    }

    bool remove(const std::string& name) override
    {
        // Declared before the lock so the map's reference is released after the lock is freed.
        // True is returned whether or not the name was found.
        std::shared_ptr<ILog> removed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = sinks_.find(name);
            if (found != sinks_.end()) {
                removed = std::move(found->second);
                sinks_.erase(found);
            }
        }
        return true;
    }

    void clear() override
    {
        // Declared before the lock_guard, so it is destroyed after unlocking and the sinks'
        // destructors run outside the lock.
        std::map<std::string, std::shared_ptr<ILog>> removed;
        std::lock_guard<std::mutex> lock(mutex_);
        removed.swap(sinks_);
    }

    bool set_filter(TraceLevel level) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        filter_ = level;
        return true;
    }

    bool check_filter(TraceLevel level) const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return passes_filter(level, filter_);
    }

    TraceLevel get_filter() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return filter_;
    }

private:
    std::map<std::string, std::shared_ptr<ILog>> sinks_;
    mutable std::mutex mutex_;
    // Stays Info until set_filter changes it.
    TraceLevel filter_ = TraceLevel::Info;
};

} // namespace

std::shared_ptr<CompositeLog> make_composite_log()
{
    return std::make_shared<CompositeLogImpl>();
}

} // namespace tulvar_internal
} // namespace tulvar
