/*
 * Stress tests the logging front end from many threads. The first test has writers log into one
 * logger while a reader thread adds and removes a sink, reads the history and checks the filter.
 * The second test has writers log while the installed logger is replaced again and again.
 * Afterwards both tests inspect the records they kept, looking for torn text, wrong thread ids or
 * out-of-order entries.
 */
#include "tulvar/log.h"
#include "tulvar/logger.h"

#include "qm_test/log_capture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qm_test::CaptureLog;
using tulvar::TraceLevel;

// 8 × 400 = 3200 statements, more than the 2048-record history, so the history wraps.
constexpr int kThreads = 8;
constexpr int kMessages = 400;

std::string message(int thread, int index)
{
    return "t" + std::to_string(thread) + " m" + std::to_string(index);
}

TEST(LogThreads, ConcurrentStatementsKeepTheHistoryConsistent)
{
    auto logger = tulvar::make_logger("threads", tulvar::Facility::Tests, 2048);
    auto sink = std::make_shared<CaptureLog>();
    tulvar::init_logging(logger);
    logger->add_log(sink);

    std::atomic<bool> writing{true};
    std::thread reader([&] {
        while (writing) {
            // Sinks come and go and the history is read while others log.
            logger->add_log(std::make_shared<CaptureLog>("transient"));
            // Reads back the records since one millisecond ago while the writers are still
            // running.
            const auto items = logger->read(tulvar::log_clock_now() - std::chrono::milliseconds(1));
            (void)items;
            // The history never grows past its maximum, even while it is being written.
            EXPECT_LE(logger->size(), 2048u);
            logger->remove_log("transient");
            // Adding and removing sinks does not change the Info filter.
            EXPECT_TRUE(tulvar::is_logging_allowed(TraceLevel::Info));
        }
    });
    std::vector<std::thread> writers;
    std::vector<std::uint64_t> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &ids] {
            ids[t] = static_cast<std::uint64_t>(pthread_self());
            for (int i = 0; i < kMessages; ++i) {
                // Warning and Info alternate; both are at or above the filter, so every statement
                // is recorded.
                tulvar::Log(i % 2 ? TraceLevel::Info : TraceLevel::Warning) << "t" << t << " m" << i;
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    writing = false;
    reader.join();
    tulvar::exit_logging();

    EXPECT_EQ(sink->items().size(), static_cast<std::size_t>(kThreads * kMessages));
    // etag counts every write, 3200 of them, even though the history holds fewer records.
    EXPECT_EQ(logger->etag(), static_cast<std::uint64_t>(kThreads * kMessages));
    const auto history = logger->read();
    // The history is full, holding the newest 2048 records.
    ASSERT_EQ(history.size(), 2048u);

    // Each thread's records appear whole, with its own id, in the order it logged them.
    std::map<int, int> next;
    for (const auto& item : history) {
        ASSERT_EQ(item.times.size(), 1u);
        // The text has the form "t<thread> m<index>"; substr(1) lets stoi read the thread digits
        // and stop at the space.
        const int t = std::stoi(item.text.substr(1));
        const int i = std::stoi(item.text.substr(item.text.find(" m") + 2));
        EXPECT_EQ(item.text, message(t, i));
        EXPECT_EQ(item.thread, ids[t]);
        auto found = next.find(t);
        if (found != next.end()) {
            // Indices must rise within each thread, or that thread's records were reordered.
            EXPECT_GT(i, found->second) << item.text;
        }
        next[t] = i;
    }
}

TEST(LogThreads, LoggersCanBeReplacedWhileThreadsLog)
{
    std::atomic<bool> running{true};
    std::atomic<long> statements{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&running, &statements] {
            while (running) {
                tulvar::Log(TraceLevel::Error) << "while replacing";
                (void)tulvar::log_level();
                ++statements;
            }
        });
    }
    std::vector<std::shared_ptr<tulvar::Logger>> loggers;
    for (int round = 0; round < 200; ++round) {
        auto logger = tulvar::make_logger("round", tulvar::Facility::Tests, 64);
        tulvar::init_logging(logger);
        loggers.push_back(logger);
        // Let the writers log into this logger before it goes.
        for (const long seen = statements; statements < seen + 4;) {
            std::this_thread::yield();
        }
        tulvar::exit_logging();
    }
    running = false;
    for (auto& writer : writers) {
        writer.join();
    }
    // No logger is left installed once every round has called exit_logging.
    EXPECT_EQ(tulvar::find_logger(), nullptr);
    for (const auto& logger : loggers) {
        for (const auto& item : logger->read()) {
            // Any record that reached any of the loggers holds the writers' whole text.
            EXPECT_EQ(item.text, "while replacing");
        }
    }
}

} // namespace
