// Providers: named sources of log records and metrics attached to a logger.
//
// A provider writes records through its logger with its full name in front
// of the text ("T[1] text"), and keeps named counters, variables and
// histograms. The logger's registry finds a provider by its full name, or by
// the alias "T[]" that names the default instance of topic T.
//
//   auto provider = tulvar::add_provider("link", "1", true);
//   auto sent = provider->add_counter("sent", {}, " frames");
//   sent->inc();
//   tulvar::log(provider, tulvar::TraceLevel::Info, {}, "opened");
//
// Lock order: a provider's mutex, then the logger's, then the logger's sink
// list. The registry never takes a provider's mutex and never lets a
// provider go while it holds the logger's mutex.
#pragma once

#include "tulvar/counter.h"
#include "tulvar/histogram.h"
#include "tulvar/log.h"

#include <absl/strings/string_view.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tulvar {

// A time source that a provider stores for its owner; the library never
// calls it.
class Clock
{
public:
    virtual ~Clock() = default;
};

class Provider
{
public:
    virtual ~Provider() = default;

    virtual std::string topic() const = 0;
    virtual std::string instance() const = 0;
    // topic[instance], or the topic alone without an instance.
    virtual std::string full_name() const = 0;
    // Writes a copy of the record with the text "full name, a space, text".
    virtual void write(const LogItem& item) = 0;
    virtual void reload() = 0;

    virtual std::shared_ptr<Counter64> add_counter(const std::string& name, const Rational<int>& scale,
                                                   const std::string& unit) = 0;
    // Stores the counter under the name, replacing an entry of that name.
    virtual std::shared_ptr<Counter> add_counter(const std::string& name,
                                                 const std::shared_ptr<Counter>& counter) = 0;
    // Removes the name from both tables; false when it is not a counter.
    virtual bool remove_counter(const std::string& name) = 0;
    virtual std::shared_ptr<Counter> counter(const std::string& name) const = 0;
    // Counters, variables and histograms in name order.
    virtual std::vector<std::shared_ptr<Counter>> counters() const = 0;
    // The histogram of that name, made when there is none; null for an empty name.
    virtual std::shared_ptr<Histogram> add_histogram(const std::string& name, long declared_min,
                                                     long declared_max, unsigned int capacity) = 0;
    virtual std::shared_ptr<Histogram> histogram(const std::string& name) const = 0;
    virtual std::vector<std::shared_ptr<Histogram>> histograms() const = 0;

    // Variables: a number or text that the owner sets, or a function read
    // each time. Without a scale they are shown unscaled.
    virtual std::shared_ptr<CounterT<long>> add_variable(const std::string& name, long value) = 0;
    virtual std::shared_ptr<CounterT<long>> add_variable(const std::string& name,
                                                         const std::function<long()>& function) = 0;
    virtual std::shared_ptr<CounterT<long>> add_variable(const std::string& name, const Rational<int>& scale,
                                                         const std::string& unit, long value) = 0;
    virtual std::shared_ptr<CounterT<long>> add_variable(const std::string& name, const Rational<int>& scale,
                                                         const std::string& unit,
                                                         const std::function<long()>& function) = 0;
    virtual std::shared_ptr<CounterT<std::string>> add_variable(const std::string& name,
                                                                const std::string& value) = 0;
    virtual std::shared_ptr<CounterT<std::string>>
    add_variable_s(const std::string& name, const std::function<std::string()>& function) = 0;
    virtual std::shared_ptr<CounterT<float>> add_variable(const std::string& name, float value) = 0;
    virtual std::shared_ptr<CounterT<float>> add_variable_f(const std::string& name,
                                                            const std::function<float()>& function) = 0;
    virtual std::shared_ptr<CounterT<float>> add_variable(const std::string& name, const Rational<int>& scale,
                                                          const std::string& unit, float value) = 0;
    virtual std::shared_ptr<CounterT<float>> add_variable_f(const std::string& name,
                                                            const Rational<int>& scale,
                                                            const std::string& unit,
                                                            const std::function<float()>& function) = 0;

    // Empties both tables and drops the clock.
    virtual void clear() = 0;
    virtual std::shared_ptr<Clock> clock() const = 0;
    virtual void set_clock(const std::shared_ptr<Clock>& clock) = 0;
};

class BaseProvider : public Provider
{
public:
    // Does not register itself. With remove_on_destroy, the destructor
    // removes the full name (and the alias it links to) from the logger's
    // registry.
    BaseProvider(std::weak_ptr<Logger> logger, const std::string& topic, const std::string& instance,
                 bool remove_on_destroy);
    ~BaseProvider() override;
    BaseProvider(const BaseProvider&) = delete;
    BaseProvider& operator=(const BaseProvider&) = delete;

    std::string topic() const override { return topic_; }
    std::string instance() const override { return instance_; }
    std::string full_name() const override { return full_name_; }
    void write(const LogItem& item) override;
    void reload() override {}

    std::shared_ptr<Counter64> add_counter(const std::string& name, const Rational<int>& scale,
                                           const std::string& unit) override;
    std::shared_ptr<Counter> add_counter(const std::string& name,
                                         const std::shared_ptr<Counter>& counter) override;
    bool remove_counter(const std::string& name) override;
    std::shared_ptr<Counter> counter(const std::string& name) const override;
    std::vector<std::shared_ptr<Counter>> counters() const override;
    std::shared_ptr<Histogram> add_histogram(const std::string& name, long declared_min, long declared_max,
                                             unsigned int capacity) override;
    std::shared_ptr<Histogram> histogram(const std::string& name) const override;
    std::vector<std::shared_ptr<Histogram>> histograms() const override;

    std::shared_ptr<CounterT<long>> add_variable(const std::string& name, long value) override;
    std::shared_ptr<CounterT<long>> add_variable(const std::string& name,
                                                 const std::function<long()>& function) override;
    std::shared_ptr<CounterT<long>> add_variable(const std::string& name, const Rational<int>& scale,
                                                 const std::string& unit, long value) override;
    std::shared_ptr<CounterT<long>> add_variable(const std::string& name, const Rational<int>& scale,
                                                 const std::string& unit,
                                                 const std::function<long()>& function) override;
    std::shared_ptr<CounterT<std::string>> add_variable(const std::string& name,
                                                        const std::string& value) override;
    std::shared_ptr<CounterT<std::string>>
    add_variable_s(const std::string& name, const std::function<std::string()>& function) override;
    std::shared_ptr<CounterT<float>> add_variable(const std::string& name, float value) override;
    std::shared_ptr<CounterT<float>> add_variable_f(const std::string& name,
                                                    const std::function<float()>& function) override;
    std::shared_ptr<CounterT<float>> add_variable(const std::string& name, const Rational<int>& scale,
                                                  const std::string& unit, float value) override;
    std::shared_ptr<CounterT<float>> add_variable_f(const std::string& name, const Rational<int>& scale,
                                                    const std::string& unit,
                                                    const std::function<float()>& function) override;

    void clear() override;
    std::shared_ptr<Clock> clock() const override;
    void set_clock(const std::shared_ptr<Clock>& clock) override;

    // A new counter, not stored in the tables.
    std::shared_ptr<Counter64> make_counter(const std::string& name, const Rational<int>& scale,
                                            const std::string& unit) const;

protected:
    // Hooks for derived providers. They run with the provider's mutex held,
    // so they must not call back into this provider nor touch its text
    // variables.
    virtual void on_clear() {}
    virtual void on_modified() {}
    virtual void on_add_counter(std::shared_ptr<Counter> /*counter*/) {}
    virtual void on_remove_counter(const std::string& /*name*/) {}
    virtual void on_add_variable(const std::string& /*name*/) {}
    virtual void on_remove_variable(const std::string& /*name*/) {}
    virtual void on_add_histogram(const std::string& /*name*/) {}
    virtual void on_remove_histogram(const std::string& /*name*/) {}

private:
    // Stores a variable and runs the variable hooks.
    template <typename Variable> Variable store_variable(const std::string& name, Variable variable);

    const std::shared_ptr<std::mutex> mutex_;
    const std::weak_ptr<Logger> logger_;
    const std::string topic_;
    const std::string instance_;
    const std::string full_name_;
    const bool remove_on_destroy_;
    std::map<std::string, std::shared_ptr<Counter>> counters_;
    std::map<std::string, std::shared_ptr<Histogram>> histograms_;
    std::shared_ptr<Clock> clock_;
};

// A new provider for the logger; it is not registered.
std::shared_ptr<Provider> make_provider(std::weak_ptr<Logger> logger, const std::string& topic,
                                        const std::string& instance, bool remove_on_destroy);

// The registry of the process-wide logger; without one these do nothing and
// return null, false or an empty list.
std::shared_ptr<Provider> make_provider(const std::string& topic, const std::string& instance);
std::shared_ptr<Provider> add_provider(const std::string& topic, const std::string& instance,
                                       bool make_default);
bool add_provider(std::shared_ptr<Provider> provider, bool make_default);
bool remove_provider(const std::string& name);
std::shared_ptr<Provider> get_provider(const std::string& name);
std::vector<std::shared_ptr<Provider>> get_providers();

// Hands a ready record to the process-wide logger.
void log(const LogItem& item);
// Writes a record through the provider, which the logger filters; no level
// check here, empty text is kept.
void log(const std::shared_ptr<Provider>& provider, TraceLevel level, SourceLine position,
         absl::string_view text);

} // namespace tulvar
