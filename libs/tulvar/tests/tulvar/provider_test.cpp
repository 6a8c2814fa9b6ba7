// Providers and the logger's registry: names and aliases, registration,
// lookups, removal on destruction, records written under the provider's
// name, metric tables, and registry use from several threads.

#include "tulvar/provider.h"

#include "tulvar/logger.h"

#include "qm_test/hang_guard.h"
#include "qm_test/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qm_test::CaptureLog;
using tulvar::BaseLogger;
using tulvar::Provider;
using tulvar::TraceLevel;

// A logger that counts its registry hooks.
class HookLogger : public BaseLogger
{
public:
    // Counts each on_add_provider call in added and keeps each removed name, in order, in removed.
    HookLogger() : BaseLogger("hooks", tulvar::Facility::Tests, 16) {}
    void on_add_provider(const std::shared_ptr<Provider>&) override { ++added; }
    void on_remove_provider(const std::string& name) override { removed.push_back(name); }

    int added = 0;
    std::vector<std::string> removed;
};

// A provider that records the order of its metric hooks.
class HookProvider : public tulvar::BaseProvider
{
public:
    // Has no logger and records each metric hook in call order; a null counter is recorded as
    // "null".
    HookProvider() : BaseProvider(std::weak_ptr<tulvar::Logger>(), "hooked", "", false) {}
    std::vector<std::string> calls;

protected:
    void on_clear() override { calls.push_back("clear"); }
    void on_modified() override { calls.push_back("modified"); }
    void on_add_counter(std::shared_ptr<tulvar::Counter> counter) override
    {
        calls.push_back("add_counter " + (counter ? counter->name() : std::string("null")));
    }
    void on_remove_counter(const std::string& name) override { calls.push_back("remove_counter " + name); }
    void on_add_variable(const std::string& name) override { calls.push_back("add_variable " + name); }
    void on_add_histogram(const std::string& name) override { calls.push_back("add_histogram " + name); }
    void on_remove_histogram(const std::string& name) override
    {
        calls.push_back("remove_histogram " + name);
    }
};

struct Registry : ::testing::Test
{
    std::shared_ptr<HookLogger> logger = std::make_shared<HookLogger>();

    // Makes a provider from the fixture's logger; tests register it with add_provider where they
    // need it found.
    std::shared_ptr<Provider> make(const std::string& topic, const std::string& instance,
                                   bool remove_on_destroy)
    {
        return logger->make_provider(topic, instance, remove_on_destroy);
    }
};

TEST_F(Registry, FullNamesAndAliases)
{
    auto plain = make("T", "", false);
    // The full name is the topic alone for an empty instance and topic[instance] otherwise; only
    // an instanced provider has an alias, topic[], and a null provider has none.
    EXPECT_EQ("T", plain->full_name());
    EXPECT_EQ("", logger->make_alias(plain));
    EXPECT_TRUE(logger->add_provider(plain, true));
    EXPECT_EQ(plain, logger->find_provider("T"));
    EXPECT_EQ(nullptr, logger->find_provider("T[]"));

    auto one = make("T", "1", false);
    auto two = make("T", "2", false);
    EXPECT_EQ("T[1]", one->full_name());
    EXPECT_EQ("T[]", logger->make_alias(one));
    EXPECT_EQ("", logger->make_alias(nullptr));
    logger->add_provider(one, true);
    logger->add_provider(two, true);
    // The alias finds the provider added last under the topic, two here.
    EXPECT_EQ(two, logger->find_provider("T[]"));
    EXPECT_EQ(one, logger->find_provider("T[1]"));

    // For a registered name, set_default_provider repoints the alias and raises the etag by one;
    // an unknown name changes neither.
    const auto etag = logger->etag();
    logger->set_default_provider("T[1]");
    EXPECT_EQ(one, logger->find_provider("T[]"));
    EXPECT_EQ(etag + 1, logger->etag());
    logger->set_default_provider("missing");
    EXPECT_EQ(etag + 1, logger->etag());

    EXPECT_FALSE(logger->add_provider(nullptr, true));
    // The refused null provider is not counted: plain, one and two make 3.
    EXPECT_EQ(3, logger->added);
}

TEST_F(Registry, ASecondProviderUnderATakenName)
{
    auto first = make("T", "1", false);
    auto second = make("T", "1", false);
    logger->add_provider(first, false);
    const auto etag = logger->etag();
    // The first provider keeps the full name T[1]; the second, added under it, is reachable only
    // through the alias, and the etag rises once.
    EXPECT_TRUE(logger->add_provider(second, true));
    EXPECT_EQ(first, logger->find_provider("T[1]"));
    EXPECT_EQ(second, logger->find_provider("T[]"));
    EXPECT_EQ(etag + 1, logger->etag());
    EXPECT_EQ(2, logger->added);
}

TEST_F(Registry, RemovalTakesTheLinkedEntry)
{
    auto one = make("T", "1", false);
    auto two = make("T", "2", false);
    logger->add_provider(one, true);
    logger->add_provider(two, true);
    // Instance 1 kept the alias as its link, although the alias now finds 2.
    EXPECT_TRUE(logger->remove_provider("T[1]"));
    EXPECT_EQ(nullptr, logger->find_provider("T[]"));
    EXPECT_EQ(two, logger->find_provider("T[2]"));
    EXPECT_FALSE(logger->remove_provider("T[1]"));

    logger->set_default_provider("T[2]");
    // Removing through the alias takes the provider it now finds, two, and removed records the
    // name each call was given.
    EXPECT_TRUE(logger->remove_provider("T[]"));
    EXPECT_EQ(nullptr, logger->find_provider("T[2]"));
    EXPECT_EQ((std::vector<std::string>{"T[1]", "T[]"}), logger->removed);
}

TEST_F(Registry, ListingSweepsExpiredProviders)
{
    // gone is held only inside the block; the registry does not keep it alive, and listing drops
    // its expired entry, after which removal by name fails.
    auto kept = make("K", "1", false);
    logger->add_provider(kept, true);
    {
        auto gone = make("G", "", false);
        logger->add_provider(gone, false);
    }
    EXPECT_EQ(nullptr, logger->find_provider("G"));
    EXPECT_EQ(std::vector<std::shared_ptr<Provider>>{kept}, logger->providers());
    EXPECT_FALSE(logger->remove_provider("G")) << "the expired entry was swept";
}

TEST_F(Registry, AProviderThatRemovesItselfWhenDropped)
{
    // This add_provider overload makes and registers in one step; with true last, dropping the
    // last reference removes the entry, so neither the full name nor the alias finds it.
    auto provider = logger->add_provider("R", "1", true);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider, logger->find_provider("R[]"));
    provider.reset();
    EXPECT_EQ(nullptr, logger->find_provider("R[1]"));
    EXPECT_FALSE(logger->remove_provider("R[]"));

    // A provider that outlives its logger touches nothing.
    auto orphan = logger->add_provider("O", "", false);
    logger.reset();
    orphan.reset();
}

// A provider that removes itself when dropped and logs its going. Once
// armed, the next call of instance() releases the holder it was given, so
// whoever called leaves with the last reference.
class DroppingProvider : public tulvar::BaseProvider
{
public:
    // Passes true as the last base argument, as make does for remove_on_destroy, and keeps its own
    // weak logger for the destructor's record.
    explicit DroppingProvider(const std::shared_ptr<tulvar::Logger>& logger)
        : BaseProvider(logger, "drop", "1", true), logger_(logger)
    {
    }
    ~DroppingProvider() override
    {
        // Writes the Info record "dropped", which the test later finds in the capture, only while
        // the logger still lives.
        if (const auto logger = logger_.lock()) {
            tulvar::LogItem item;
            item.level = TraceLevel::Info;
            item.text = "dropped";
            logger->write(item);
        }
    }
    std::string instance() const override
    {
        // exchange hands the holder to one call only: the first instance() after arm releases it,
        // and later calls find null and release nothing.
        if (std::shared_ptr<Provider>* holder = armed_.exchange(nullptr)) {
            holder->reset();
        }
        return BaseProvider::instance();
    }
    void arm(std::shared_ptr<Provider>* holder) { armed_ = holder; }

private:
    const std::weak_ptr<tulvar::Logger> logger_;
    // mutable so that the const instance() can clear it.
    mutable std::atomic<std::shared_ptr<Provider>*> armed_{nullptr};
};

// The registry asks a provider for its instance while it holds the logger's
// lock. A provider dropped meanwhile must go only after the lock is released:
// its destructor takes the lock again, to remove itself and to log.
TEST_F(Registry, AProviderDroppedDuringARegistryCallGoesAfterTheLock)
{
    auto sink = std::make_shared<CaptureLog>();
    logger->add_log(sink);
    // holder is shared so the call thread's copy keeps the slot alive even if that thread is left
    // detached.
    auto holder = std::make_shared<std::shared_ptr<Provider>>(std::make_shared<DroppingProvider>(logger));
    ASSERT_TRUE(logger->add_provider(*holder, false));
    // Armed only after add_provider returns, so no instance() call made during the add releases
    // the provider.
    static_cast<DroppingProvider&>(**holder).arm(holder.get());

    // A release under the lock deadlocks, so the call runs on a thread of its
    // own; one that has not returned when the wait is taken to hang is left
    // behind with what it uses.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread call([logger = logger, holder, done] {
        logger->set_default_provider("drop[1]");
        done->set_value();
    });
    if (returned.wait_for(qm_test::kHangGuard) != std::future_status::ready) {
        call.detach();
        FAIL() << "set_default_provider did not return: the provider was released under the logger's lock";
    }
    call.join();
    // The holder was emptied, the provider removed itself once under its full name, and its
    // destructor logged one line.
    EXPECT_EQ(nullptr, *holder);
    EXPECT_EQ(nullptr, logger->find_provider("drop[1]"));
    EXPECT_EQ(nullptr, logger->find_provider("drop[]"));
    EXPECT_EQ((std::vector<std::string>{"drop[1]"}), logger->removed);
    EXPECT_EQ((std::vector<std::string>{"dropped"}), sink->lines(TraceLevel::Info));
}

TEST(ProviderTest, ALoggerOutsideASharedPointerCannotMakeProviders)
{
    // A logger on the stack has no owning shared_ptr, so make_provider fails with
    // std::bad_weak_ptr.
    BaseLogger logger("plain", tulvar::Facility::Tests, 0);
    EXPECT_THROW(logger.make_provider("T", "", false), std::bad_weak_ptr);
}

TEST(ProviderTest, RecordsCarryTheFullName)
{
    auto logger = tulvar::make_logger("records", tulvar::Facility::Tests, 16);
    auto sink = std::make_shared<CaptureLog>();
    logger->add_log(sink);
    auto provider = logger->make_provider("net", "eth0", false);

    // Each record's text starts with the full name and a space; Debug falls below the logger's
    // filter and a null provider writes nothing, so only the Warning and the empty Info message
    // arrive.
    tulvar::log(provider, TraceLevel::Warning, {"file.cpp", 12}, "link down");
    tulvar::log(provider, TraceLevel::Debug, {}, "below the filter");
    tulvar::log(provider, TraceLevel::Info, {}, absl::string_view());
    tulvar::log(nullptr, TraceLevel::Error, {}, "dropped");

    ASSERT_EQ(2u, sink->items().size());
    const auto item = sink->items().front();
    EXPECT_EQ("net[eth0] link down", item.text);
    EXPECT_EQ(TraceLevel::Warning, item.level);
    // The record carries the file and line passed in, and a nonzero thread id.
    EXPECT_EQ("file.cpp", item.file);
    EXPECT_EQ(12, item.line);
    EXPECT_NE(0u, item.thread);
    EXPECT_EQ("net[eth0] ", sink->items().back().text);
    EXPECT_EQ(2u, logger->size());
}

TEST(ProviderTest, FreeFunctionsUseTheProcessWideLogger)
{
    // Before a capture is in scope the free functions find no process-wide logger and return null,
    // empty or false.
    EXPECT_EQ(nullptr, tulvar::make_provider("T", ""));
    EXPECT_EQ(nullptr, tulvar::add_provider("T", "", true));
    EXPECT_EQ(nullptr, tulvar::get_provider("T"));
    EXPECT_TRUE(tulvar::get_providers().empty());
    EXPECT_FALSE(tulvar::remove_provider("T"));

    qm_test::ScopedLogCapture log(TraceLevel::Info);
    auto provider = tulvar::add_provider("link", "1", true);
    EXPECT_EQ(provider, tulvar::get_provider("link[]"));
    EXPECT_EQ(std::vector<std::shared_ptr<Provider>>{provider}, tulvar::get_providers());
    // make_provider does not register: link[2] is found only after add_provider.
    auto unregistered = tulvar::make_provider("link", "2");
    EXPECT_EQ(nullptr, tulvar::get_provider("link[2]"));
    EXPECT_TRUE(tulvar::add_provider(unregistered, false));
    EXPECT_EQ(unregistered, tulvar::get_provider("link[2]"));
    tulvar::log(unregistered, TraceLevel::Info, {}, "up");
    tulvar::LogItem item;
    item.text = "whole record";
    tulvar::log(item);
    EXPECT_EQ((std::vector<std::string>{"link[2] up", "whole record"}), log->lines(TraceLevel::Info));
    // Once link[1] is removed the alias finds nothing, although link[2] is still registered.
    EXPECT_TRUE(tulvar::remove_provider("link[1]"));
    EXPECT_EQ(nullptr, tulvar::get_provider("link[]"));
}

TEST(ProviderTest, MetricTables)
{
    auto provider = std::make_shared<HookProvider>();
    // 2500 scaled by 1/1000 with unit s shows as 2s in the table.
    auto counter = provider->add_counter("b", tulvar::Rational<int>{1, 1000}, "s");
    counter->set(2500);
    provider->add_variable("a", 5L);
    auto histogram = provider->add_histogram("c", 1, 100, 8);
    histogram->record(4);
    // Adding under a taken histogram name returns the existing histogram and ignores the new
    // limits; an empty name gives null.
    EXPECT_EQ(histogram, provider->add_histogram("c", 5, 50, 2)) << "the first histogram stays";
    EXPECT_EQ(nullptr, provider->add_histogram("", 1, 2, 3));

    std::vector<std::string> table;
    // counters() lists variables, counters and histograms together in name order; the histogram's
    // text reads "1 samples" here.
    for (const auto& metric : provider->counters()) {
        table.push_back(metric->name() + " = " + metric->to_string());
    }
    EXPECT_EQ((std::vector<std::string>{"a = 5", "b = 2s", "c = 4.0 (1 samples)"}), table);
    EXPECT_EQ(std::vector<std::shared_ptr<tulvar::Histogram>>{histogram}, provider->histograms());
    EXPECT_EQ(counter, provider->counter("b"));
    EXPECT_EQ(nullptr, provider->counter("z"));
    EXPECT_EQ(nullptr, provider->histogram("a"));

    // A counter under a histogram's name replaces it only in the counter table.
    provider->calls.clear();
    auto replacement = provider->make_counter("c", {}, "");
    provider->add_counter("c", replacement);
    EXPECT_EQ(replacement, provider->counter("c"));
    EXPECT_EQ(histogram, provider->histogram("c"));
    EXPECT_TRUE(provider->remove_counter("c"));
    EXPECT_FALSE(provider->remove_counter("c"));
    EXPECT_EQ(nullptr, provider->histogram("c"));
    // Removing counter c also takes the histogram of that name, calling on_remove_histogram before
    // on_remove_counter and then on_modified; the failed second removal calls no hook.
    EXPECT_EQ((std::vector<std::string>{"add_counter c", "modified", "remove_histogram c", "remove_counter c",
                                        "modified"}),
              provider->calls);
    // The test's own pointer keeps the histogram and its sample.
    EXPECT_EQ(1u, histogram->total()) << "a metric outlives its removal";

    provider->set_clock(std::make_shared<tulvar::Clock>());
    EXPECT_NE(nullptr, provider->clock());
    provider->calls.clear();
    // clear drops the clock and every metric, calling on_modified before on_clear.
    provider->clear();
    EXPECT_EQ(nullptr, provider->clock());
    EXPECT_TRUE(provider->counters().empty());
    EXPECT_EQ((std::vector<std::string>{"modified", "clear"}), provider->calls);
}

// Providers are added, looked up, written through and dropped (removing
// themselves) from several threads while others list the registry. A
// provider released under the logger's lock would deadlock here, and a lock
// taken in the wrong order shows under the thread sanitizer.
TEST(ProviderTest, RegistryUseFromSeveralThreads)
{
    auto logger = tulvar::make_logger("threads", tulvar::Facility::Tests, 64);
    logger->add_log(std::make_shared<CaptureLog>());
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int id = 0; id < 3; ++id) {
        threads.emplace_back([&logger, id] {
            for (int i = 0; i < 300; ++i) {
                // Even rounds make providers that remove themselves; odd ones are only
                // unreferenced when provider leaves scope at the end of the round, leaving an
                // expired entry for listings to sweep.
                auto provider = logger->add_provider("topic", std::to_string(id), i % 2 == 0);
                provider->add_counter("n", {}, "")->inc();
                tulvar::log(provider, TraceLevel::Info, {}, "working");
                // Repoints the alias to this thread's provider while other threads may be dropping
                // theirs.
                logger->set_default_provider(provider->full_name());
            }
        });
    }
    threads.emplace_back([&logger, &stop] {
        while (!stop) {
            for (const auto& provider : logger->providers()) {
                provider->counters();
            }
            logger->find_provider("topic[]");
            // An empty LogItem is written between listings, so writes and registry reads
            // interleave with the workers.
            logger->write(tulvar::LogItem());
        }
    });
    for (int id = 0; id < 3; ++id) {
        threads[static_cast<std::size_t>(id)].join();
    }
    // stop is set only after the workers have joined, so the reader overlaps all their rounds.
    stop = true;
    threads.back().join();
    // Every provider has been dropped, so none is listed and the alias finds nothing.
    EXPECT_TRUE(logger->providers().empty());
    EXPECT_EQ(nullptr, logger->find_provider("topic[]"));
}

} // namespace
