/*
 * Implements BaseProvider, a named set of metrics (counters, histograms and variables) plus an
 * optional clock. It also forwards log items, prefixed with its name, to a Logger that it holds
 * only weakly. One mutex, held in a shared_ptr, guards the maps and the clock, and StringVar
 * shares that mutex for its text. Each add or remove replaces or erases entries by name and calls
 * the on_* hooks and then on_modified while it still holds the lock. Entries that are displaced
 * are moved into locals declared before the lock_guard, so they are destroyed after the mutex is
 * released. The free functions at the end reach the logger through find_logger and give null,
 * empty or false when there is none.
 */
#include "tulvar/provider.h"

#include "tulvar/convert.h"

#include <atomic>
#include <iomanip>
#include <pthread.h>
#include <sstream>
#include <utility>

namespace tulvar {
namespace {

// Three decimals, as a variable shows a number.
std::string fixed3(double value)
{
    std::ostringstream text;
    // For example, 2.5 gives "2.500".
    text << std::fixed << std::setprecision(3) << value;
    return text.str();
}

std::string number_text(long value, const Rational<int>& scale)
{
    // When scale.scales() is true the value goes through scaled_value and is shown with three
    // decimals; otherwise it is shown as a plain whole number.
    return scale.scales() ? fixed3(tulvar_internal::scaled_value(value, scale)) : std::to_string(value);
}

std::string number_text(float value, const Rational<int>& scale)
{
    // A float always shows three decimals. With a scale, numerator times value is worked out in
    // float and then divided in double: numerator 1, denominator 4 and value 10 give "2.500".
    return fixed3(scale.scales() ? static_cast<double>(static_cast<float>(scale.numerator) * value) /
                                       static_cast<double>(scale.denominator)
                                 : static_cast<double>(value));
}

std::int64_t whole(long value)
{
    return value;
}

std::int64_t whole(float value)
{
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<std::int64_t>(value);
}

std::int64_t parsed(const std::string& text)
{
    long value = 0;
    // Text that try_parse rejects counts as 0.
    return try_parse<long>(text, &value) ? value : 0;
}

// A number that its owner sets; lock-free.
template <typename T> class AtomicVar : public CounterT<T>
{
public:
    AtomicVar(const std::string& name, const Rational<int>& scale, const std::string& unit, T value)
        : value_(value), name_(name), unit_(unit), scale_(scale)
    {
    }

    // Each method does its own single atomic load, so to_string, etag and get may each see a
    // different value if another thread sets the value between calls.
    std::string to_string() override { return number_text(value_.load(), scale_) + unit_; }
    // The etag is the whole part only, so for a float, 2.1 and 2.9 share the etag 2.
    std::int64_t etag() override { return whole(value_.load()); }
    std::string name() const override { return name_; }
    // Stores T(), which is zero for long and float.
    void clear() override { value_.store(T()); }
    std::int64_t to_int() const override { return whole(value_.load()); }
    T get() const override { return value_.load(); }
    void set(const T& value) override { value_.store(value); }

private:
    std::atomic<T> value_;
    const std::string name_;
    const std::string unit_;
    const Rational<int> scale_;
};

// A value that a function supplies at every read; 0 or empty without one.
template <typename T> class FunctionVar : public CounterT<T>
{
public:
    FunctionVar(const std::string& name, const Rational<int>& scale, const std::string& unit,
                std::function<T()> function)
        : function_(std::move(function)), name_(name), unit_(unit), scale_(scale)
    {
    }

    // Each of to_string, etag, to_int and get calls the function again.
    std::string to_string() override { return text(get()) + unit_; }
    // For a text function the etag is the parsed number, so any text that isn't a number has etag
    // 0 and changes to it leave the etag unchanged.
    std::int64_t etag() override { return to_int(); }
    std::string name() const override { return name_; }
    // clear and set do nothing; the value always follows the function.
    void clear() override {}
    std::int64_t to_int() const override { return as_int(get()); }
    T get() const override { return function_ ? function_() : T(); }
    void set(const T&) override {}

private:
    // Overloads chosen by T: a text is shown as it is and parsed for to_int, while a number goes
    // through number_text and whole.
    std::string text(const std::string& value) const { return value; }
    template <typename N> std::string text(N value) const { return number_text(value, scale_); }
    static std::int64_t as_int(const std::string& value) { return parsed(value); }
    template <typename N> static std::int64_t as_int(N value) { return whole(value); }

    const std::function<T()> function_;
    const std::string name_;
    const std::string unit_;
    const Rational<int> scale_;
};

// A text that its owner sets, guarded by the provider's mutex.
class StringVar : public CounterT<std::string>
{
public:
    StringVar(const std::string& name, std::string text, std::shared_ptr<std::mutex> mutex)
        : text_(std::move(text)), mutex_(std::move(mutex)), name_(name)
    {
    }

    std::string to_string() override { return get(); }
    // std::hash of a string only has to be consistent within one run of the program, so this etag
    // can differ between runs for the same text.
    std::int64_t etag() override { return static_cast<std::int64_t>(std::hash<std::string>()(get())); }
    std::string name() const override { return name_; }
    void clear() override { set(std::string()); }
    std::int64_t to_int() const override { return parsed(get()); }
    // get and set lock the provider's std::mutex, which is not recursive; calling them from code
    // that already holds that mutex, such as an on_* hook, would deadlock.
    std::string get() const override
    {
        std::lock_guard<std::mutex> lock(*mutex_);
        return text_;
    }
    void set(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(*mutex_);
        text_ = text;
    }

private:
    std::string text_;
    const std::shared_ptr<std::mutex> mutex_;
    const std::string name_;
};

template <typename Map> auto values_of(const Map& map)
{
    // counters_ and histograms_ are std::map, so the values come out ordered by name.
    std::vector<typename Map::mapped_type> values;
    for (const auto& entry : map) {
        values.push_back(entry.second);
    }
    return values;
}

} // namespace

BaseProvider::BaseProvider(std::weak_ptr<Logger> logger, const std::string& topic,
                           const std::string& instance, bool remove_on_destroy)
    : mutex_(std::make_shared<std::mutex>()), logger_(std::move(logger)), topic_(topic), instance_(instance),
      full_name_(instance.empty() ? topic : topic + "[" + instance + "]"),
      remove_on_destroy_(remove_on_destroy)
{
}

BaseProvider::~BaseProvider()
{
    // The logger is asked to remove the provider by its full name only when it still exists.
    if (remove_on_destroy_) {
        if (const auto logger = logger_.lock()) {
            logger->remove_provider(full_name_);
        }
    }
}

void BaseProvider::write(const LogItem& item)
{
    // Declared before the lock, so that a logger released meanwhile goes
    // after the provider's mutex.
    std::shared_ptr<Logger> logger;
    std::lock_guard<std::mutex> lock(*mutex_);
    logger = logger_.lock();
    if (!logger) {
        return;
    }
    // The caller's item stays untouched; the copy's text becomes the full name, a space and the
    // original text, for example "disk[sda] started". logger->write runs while this provider's
    // mutex is held, so it must not come back into methods of this provider that lock it.
    LogItem copy(item);
    copy.text = full_name() + " " + item.text;
    logger->write(copy);
}

std::shared_ptr<Counter64> BaseProvider::add_counter(const std::string& name, const Rational<int>& scale,
                                                     const std::string& unit)
{
    // The same object is stored as a Counter in the map and returned to the caller as a Counter64.
    auto counter = make_counter(name, scale, unit);
    add_counter(name, std::shared_ptr<Counter>(counter));
    return counter;
}

std::shared_ptr<Counter> BaseProvider::add_counter(const std::string& name,
                                                   const std::shared_ptr<Counter>& counter)
{
    std::shared_ptr<Counter> replaced;
    std::lock_guard<std::mutex> lock(*mutex_);
    // An entry with the same name is replaced; the old one, kept in replaced, is released after
    // the unlock.
    replaced = std::exchange(counters_[name], counter);
    on_add_counter(counter);
    on_modified();
    return counter;
}

bool BaseProvider::remove_counter(const std::string& name)
{
    std::shared_ptr<Counter> removed;
    std::shared_ptr<Histogram> removed_histogram;
    std::lock_guard<std::mutex> lock(*mutex_);
    const auto found = counters_.find(name);
    if (found == counters_.end()) {
        return false;
    }
    removed = std::move(found->second);
    counters_.erase(found);
    const auto histogram = histograms_.find(name);
    // A histogram with the same name is removed too, and on_remove_histogram runs before
    // on_remove_counter.
    if (histogram != histograms_.end()) {
        removed_histogram = std::move(histogram->second);
        histograms_.erase(histogram);
        on_remove_histogram(name);
    }
    on_remove_counter(name);
    on_modified();
    return true;
}

std::shared_ptr<Counter> BaseProvider::counter(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(*mutex_);
    const auto found = counters_.find(name);
    return found == counters_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Counter>> BaseProvider::counters() const
{
    std::lock_guard<std::mutex> lock(*mutex_);
    return values_of(counters_);
}

std::shared_ptr<Histogram> BaseProvider::add_histogram(const std::string& name, long declared_min,
                                                       long declared_max, unsigned int capacity)
{
    // An empty name gives null and stores nothing.
    if (name.empty()) {
        return nullptr;
    }
    std::shared_ptr<Counter> replaced;
    std::lock_guard<std::mutex> lock(*mutex_);
    const auto found = histograms_.find(name);
    if (found != histograms_.end()) {
        // An existing histogram is returned as it is; the new bounds and capacity are ignored.
        return found->second;
    }
    auto histogram = make_histogram(name, declared_min, declared_max, capacity);
    // The histogram is stored in both maps, so counters() also lists it.
    replaced = std::exchange(counters_[name], histogram);
    histograms_[name] = histogram;
    on_add_counter(histogram);
    on_add_histogram(name);
    on_modified();
    return histogram;
}

std::shared_ptr<Histogram> BaseProvider::histogram(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(*mutex_);
    const auto found = histograms_.find(name);
    return found == histograms_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Histogram>> BaseProvider::histograms() const
{
    std::lock_guard<std::mutex> lock(*mutex_);
    return values_of(histograms_);
}

// Same replace-by-name pattern as add_counter, except that it calls on_add_variable instead of
// on_add_counter.
template <typename Variable> Variable BaseProvider::store_variable(const std::string& name, Variable variable)
{
    std::shared_ptr<Counter> replaced;
    std::lock_guard<std::mutex> lock(*mutex_);
    replaced = std::exchange(counters_[name], variable);
    on_add_variable(name);
    on_modified();
    return variable;
}

std::shared_ptr<CounterT<long>> BaseProvider::add_variable(const std::string& name, long value)
{
    // Forwards with a default Rational<int> and no unit.
    return add_variable(name, Rational<int>(), std::string(), value);
}

std::shared_ptr<CounterT<long>> BaseProvider::add_variable(const std::string& name,
                                                           const std::function<long()>& function)
{
    return add_variable(name, Rational<int>(), std::string(), function);
}

std::shared_ptr<CounterT<long>> BaseProvider::add_variable(const std::string& name,
                                                           const Rational<int>& scale,
                                                           const std::string& unit, long value)
{
    return store_variable<std::shared_ptr<CounterT<long>>>(
        name, std::make_shared<AtomicVar<long>>(name, scale, unit, value));
}

std::shared_ptr<CounterT<long>> BaseProvider::add_variable(const std::string& name,
                                                           const Rational<int>& scale,
                                                           const std::string& unit,
                                                           const std::function<long()>& function)
{
    return store_variable<std::shared_ptr<CounterT<long>>>(
        name, std::make_shared<FunctionVar<long>>(name, scale, unit, function));
}

std::shared_ptr<CounterT<std::string>> BaseProvider::add_variable(const std::string& name,
                                                                  const std::string& value)
{
    return store_variable<std::shared_ptr<CounterT<std::string>>>(
        name, std::make_shared<StringVar>(name, value, mutex_));
}

std::shared_ptr<CounterT<std::string>>
BaseProvider::add_variable_s(const std::string& name, const std::function<std::string()>& function)
{
    return store_variable<std::shared_ptr<CounterT<std::string>>>(
        name, std::make_shared<FunctionVar<std::string>>(name, Rational<int>(), std::string(), function));
}

std::shared_ptr<CounterT<float>> BaseProvider::add_variable(const std::string& name, float value)
{
    return add_variable(name, Rational<int>(), std::string(), value);
}

// The distinct name keeps this from competing in overload resolution with the long version, since
// any callable that returns a number also converts to std::function<long()>.
std::shared_ptr<CounterT<float>> BaseProvider::add_variable_f(const std::string& name,
                                                              const std::function<float()>& function)
{
    return add_variable_f(name, Rational<int>(), std::string(), function);
}

std::shared_ptr<CounterT<float>> BaseProvider::add_variable(const std::string& name,
                                                            const Rational<int>& scale,
                                                            const std::string& unit, float value)
{
    return store_variable<std::shared_ptr<CounterT<float>>>(
        name, std::make_shared<AtomicVar<float>>(name, scale, unit, value));
}

std::shared_ptr<CounterT<float>> BaseProvider::add_variable_f(const std::string& name,
                                                              const Rational<int>& scale,
                                                              const std::string& unit,
                                                              const std::function<float()>& function)
{
    return store_variable<std::shared_ptr<CounterT<float>>>(
        name, std::make_shared<FunctionVar<float>>(name, scale, unit, function));
}

void BaseProvider::clear()
{
    // The metrics and the clock go after the mutex is released: a clock's
    // destructor may take locks of its own.
    std::map<std::string, std::shared_ptr<Counter>> counters;
    std::map<std::string, std::shared_ptr<Histogram>> histograms;
    std::shared_ptr<Clock> clock;
    std::lock_guard<std::mutex> lock(*mutex_);
    counters.swap(counters_);
    histograms.swap(histograms_);
    clock.swap(clock_);
    // Only on_modified and on_clear run; the per-name remove hooks are not called for the entries
    // that are dropped.
    on_modified();
    on_clear();
}

std::shared_ptr<Clock> BaseProvider::clock() const
{
    std::lock_guard<std::mutex> lock(*mutex_);
    return clock_;
}

void BaseProvider::set_clock(const std::shared_ptr<Clock>& clock)
{
    std::shared_ptr<Clock> replaced;
    std::lock_guard<std::mutex> lock(*mutex_);
    // The old clock is kept in replaced and released after the unlock, for the same reason as in
    // clear; no hooks are called.
    replaced = std::exchange(clock_, clock);
}

std::shared_ptr<Counter64> BaseProvider::make_counter(const std::string& name, const Rational<int>& scale,
                                                      const std::string& unit) const
{
    return tulvar::make_counter(name, scale, unit);
}

std::shared_ptr<Provider> make_provider(std::weak_ptr<Logger> logger, const std::string& topic,
                                        const std::string& instance, bool remove_on_destroy)
{
    return std::make_shared<BaseProvider>(std::move(logger), topic, instance, remove_on_destroy);
}

std::shared_ptr<Provider> make_provider(const std::string& topic, const std::string& instance)
{
    const auto logger = find_logger();
    // Null when there is no logger; otherwise the logger makes the provider.
    return logger ? logger->make_provider(topic, instance, false) : nullptr;
}

std::shared_ptr<Provider> add_provider(const std::string& topic, const std::string& instance,
                                       bool make_default)
{
    const auto logger = find_logger();
    return logger ? logger->add_provider(topic, instance, make_default) : nullptr;
}

bool add_provider(std::shared_ptr<Provider> provider, bool make_default)
{
    const auto logger = find_logger();
    return logger && logger->add_provider(std::move(provider), make_default);
}

bool remove_provider(const std::string& name)
{
    const auto logger = find_logger();
    return logger && logger->remove_provider(name);
}

std::shared_ptr<Provider> get_provider(const std::string& name)
{
    const auto logger = find_logger();
    return logger ? logger->find_provider(name) : nullptr;
}

std::vector<std::shared_ptr<Provider>> get_providers()
{
    const auto logger = find_logger();
    return logger ? logger->providers() : std::vector<std::shared_ptr<Provider>>();
}

void log(const LogItem& item)
{
    if (const auto logger = find_logger()) {
        logger->write(item);
    }
}

void log(const std::shared_ptr<Provider>& provider, TraceLevel level, SourceLine position,
         absl::string_view text)
{
    LogItem item;
    // Records the calling thread as a 64-bit number.
    item.thread = static_cast<std::uint64_t>(::pthread_self());
    item.level = level;
    // A null text or file pointer becomes an empty string.
    item.text = text.data() == nullptr ? std::string() : std::string(text);
    item.file = position.file == nullptr ? std::string() : std::string(position.file);
    item.line = position.line;
    // The item is built even without a provider and is then dropped; there is no level check here.
    if (provider) {
        provider->write(item);
    }
}

} // namespace tulvar
