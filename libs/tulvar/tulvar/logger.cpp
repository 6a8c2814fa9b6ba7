/*
 * Keeps the logger's state behind one mutex: a composite sink holding the overall level filter, a
 * bounded history, and a registry of providers held weakly. A record goes through write, which
 * checks the filter, hands the record to the sinks and then appends it to the history. The etag
 * rises with history and registry changes, so a reader can tell whether what it holds is still
 * current. Sinks come only from initialize and add_log.
 */
#include "tulvar/logger.h"

#include "tulvar/filesystem.h"
#include "tulvar/filesystem/internal/filesystem_linux.h"
#include "tulvar/path.h"
#include "tulvar/provider.h"

#include <ostream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace tulvar {

BaseLogger::BaseLogger(const std::string& name, Facility facility, std::uint64_t history_size)
    : name_(name), facility_(facility), composite_(tulvar_internal::make_composite_log()),
      max_size_(history_size)
{
}

// Guess leaves the sinks as they are. Every other facility first empties them, so sinks added
// before installing are lost, and Tests then stays without sinks.
void BaseLogger::initialize()
{
    if (facility_ == Facility::Guess) {
        return;
    }
    composite_->clear();
    if (facility_ == Facility::Tests) {
        return;
    }
    composite_->add(tulvar_internal::make_console_log());
    composite_->add(tulvar_internal::make_os_log(name_, facility_));
}

void BaseLogger::write(const LogItem& item)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!composite_->check_filter(item.level)) {
        return;
    }
    composite_->write_line(item);
    append_history_unsafe(item);
}

// With a history size of 0 nothing is kept and the etag does not move. A record with the same
// level, thread and text as the newest one is coalesced: only its last time is added to that
// record. At kMaxTimesPerRecord times the second time is dropped before the push, so the count
// stays at 1024 and the first time survives.
void BaseLogger::append_history_unsafe(const LogItem& item)
{
    if (max_size_ == 0) {
        return;
    }
    ++etag_;
    if (!history_.empty()) {
        LogItem& newest = history_.back();
        if (newest.level == item.level && newest.thread == item.thread && newest.text == item.text) {
            if (!item.times.empty()) {
                if (newest.times.size() >= kMaxTimesPerRecord) {
                    // Keep the first time and the most recent ones.
                    newest.times.erase(newest.times.begin() + 1);
                }
                newest.times.push_back(item.times.back());
            }
            return;
        }
    }
    history_.push_back(item);
    if (history_.size() > max_size_) {
        history_.pop_front();
    }
}

bool BaseLogger::is_logging_allowed(TraceLevel level) const
{
    return composite_->check_filter(level);
}

bool BaseLogger::set_log_level(TraceLevel level)
{
    return composite_->set_filter(level);
}

TraceLevel BaseLogger::log_level() const
{
    return composite_->get_filter();
}

std::vector<LogItem> BaseLogger::read() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<LogItem>(history_.begin(), history_.end());
}

std::vector<LogItem> BaseLogger::read(LogTime after) const
{
    std::vector<LogItem> result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (history_.empty()) {
            return result;
        }
        auto last_time = [](const LogItem& item) {
            return item.times.empty() ? LogTime() : item.times.back();
        };
        // Finds the first record whose last time is later than `after`. When the oldest qualifies,
        // that is everything; otherwise the code walks back from the end while the previous record
        // is later, which relies on last times rising along the history.
        auto first = history_.end();
        if (last_time(history_.front()) > after) {
            first = history_.begin();
        }
        while (first != history_.begin() && last_time(*(first - 1)) > after) {
            --first;
        }
        result.assign(first, history_.end());
    }
    // Only the first record can mix older and newer times. For example, times 10, 20, 30 with
    // after 15 keep 20 and 30. Trimming works on the copy, outside the lock.
    if (!result.empty()) {
        auto& times = result.front().times;
        auto keep = times.begin();
        while (keep != times.end() && *keep <= after) {
            ++keep;
        }
        times.erase(times.begin(), keep);
    }
    return result;
}

LogItem BaseLogger::read(std::size_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= history_.size()) {
        return LogItem();
    }
    return history_[index];
}

void BaseLogger::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    history_.clear();
    ++etag_;
}

std::size_t BaseLogger::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return history_.size();
}

std::uint64_t BaseLogger::etag() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return etag_;
}

bool BaseLogger::save_to(std::ostream* stream) const
{
    if (stream == nullptr || !stream->good()) {
        return false;
    }
    for (const LogItem& item : read()) {
        *stream << item.meta_to_string() << ' ' << item.text << '\n';
    }
    stream->flush();
    // A write that failed on the way is reported, not hidden.
    return stream->good();
}

bool BaseLogger::save_to(const Path& path) const
{
    ensure_directories(path);
    // O_NOFOLLOW makes open fail on a symbolic link, and O_TRUNC replaces the old content. The
    // whole text is built in memory first and written in one go.
    const int fd = ::open(path.text().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::ostringstream text;
    const bool saved =
        save_to(static_cast<std::ostream*>(&text)) && tulvar_internal::write_all(fd, text.str());
    // close runs first and always, so the descriptor is released even when saving failed.
    return ::close(fd) == 0 && saved;
}

std::shared_ptr<Provider> BaseLogger::make_provider(const std::string& topic, const std::string& instance,
                                                    bool remove_on_destroy)
{
    // The provider gets only a weak reference, so it does not keep the logger alive.
    // shared_from_this needs the logger owned by a shared_ptr, as make_logger does.
    const std::weak_ptr<Logger> self = shared_from_this();
    return tulvar::make_provider(self, topic, instance, remove_on_destroy);
}

std::shared_ptr<Provider> BaseLogger::add_provider(const std::string& topic, const std::string& instance,
                                                   bool make_default)
{
    auto provider = make_provider(topic, instance, true);
    add_provider(provider, make_default);
    return provider;
}

// No provider is ever released while mutex_ is held: a provider's destructor
// takes it again. Shared pointers made from the registry's weak ones are
// therefore declared before the lock.

bool BaseLogger::add_provider(std::shared_ptr<Provider> provider, bool make_default)
{
    if (!provider) {
        return false;
    }
    // Name and alias are worked out before the lock. The full-name entry links to the alias, and
    // the alias entry links back to the full name. emplace keeps an existing full-name entry,
    // while a non-empty alias entry is always replaced.
    const std::string name = provider->full_name();
    const std::string alias = make_default ? make_alias(provider) : std::string();
    std::lock_guard<std::mutex> lock(mutex_);
    providers_.emplace(name, ProviderEntry{alias, provider});
    if (!alias.empty()) {
        providers_[alias] = ProviderEntry{name, provider};
    }
    on_add_provider(provider);
    ++etag_;
    return true;
}

std::shared_ptr<Provider> BaseLogger::find_provider(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = providers_.find(name);
    return found == providers_.end() ? nullptr : found->second.provider.lock();
}

std::vector<std::shared_ptr<Provider>> BaseLogger::providers() const
{
    // A provider appears under both its full name and its alias, and the set collapses these to
    // one pointer. The set lives outside the lock, so no provider is released while the lock is
    // held.
    std::set<std::shared_ptr<Provider>> live;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto entry = providers_.begin(); entry != providers_.end();) {
            if (auto provider = entry->second.provider.lock()) {
                live.insert(std::move(provider));
                ++entry;
            } else {
                entry = providers_.erase(entry);
            }
        }
    }
    return std::vector<std::shared_ptr<Provider>>(live.begin(), live.end());
}

void BaseLogger::set_default_provider(const std::string& name)
{
    std::shared_ptr<Provider> provider;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = providers_.find(name);
    if (found == providers_.end()) {
        return;
    }
    bool changed = false;
    const std::string link = found->second.link;
    // A previous link, such as an old alias, is erased first. An expired provider yields an empty
    // alias, so no new alias is set. The etag moves only when an entry changed.
    if (!link.empty() && link != name && providers_.erase(link) > 0) {
        changed = true;
    }
    provider = found->second.provider.lock();
    const std::string alias = make_alias(provider);
    if (!alias.empty() && alias != name) {
        found->second.link = alias;
        providers_[alias] = ProviderEntry{name, provider};
        changed = true;
    }
    if (changed) {
        ++etag_;
    }
}

bool BaseLogger::remove_provider(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = providers_.find(name);
    if (found == providers_.end()) {
        return false;
    }
    const std::string link = found->second.link;
    providers_.erase(found);
    // The link names the partner entry, so removing either the full name or the alias drops both.
    if (!link.empty()) {
        providers_.erase(link);
    }
    on_remove_provider(name);
    ++etag_;
    return true;
}

std::string BaseLogger::make_alias(const std::shared_ptr<const Provider>& provider) const
{
    // For example, topic "port" with instance "1" gives "port[]", an alias that every instance of
    // the topic shares.
    if (!provider || provider->instance().empty()) {
        return std::string();
    }
    return provider->topic() + "[]";
}

bool BaseLogger::add_log(std::shared_ptr<ILog> sink)
{
    return composite_->add(std::move(sink));
}

bool BaseLogger::remove_log(const std::string& name)
{
    return composite_->remove(name);
}

std::shared_ptr<Logger> make_logger(const std::string& name, Facility facility, std::uint64_t history_size)
{
    return std::make_shared<BaseLogger>(name, facility, history_size);
}

} // namespace tulvar
