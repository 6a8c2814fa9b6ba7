// Changing the stored settings in one step: what a change sees, what a
// refused change leaves, what a failed save leaves, and changes from several
// threads at once.
#include "settings/app_config.h"

#include "qm_test/file_bytes.h"
#include "qm_test/held_step.h"
#include "qm_test/log_capture.h"
#include "qm_test/temp_dir.h"
#include "settings/proto_file.h"
#include "tulvar/atomic_file.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using google::protobuf::util::MessageDifferencer;

class SettingsUpdate : public ::testing::Test
{
protected:
    qm4420::Config on_disk() const { return *load_as<qm4420::Config>(path); }

    // Makes `second` on a thread of its own while a first change, which sets
    // the retries to `first_retries`, is held inside the store; the first is
    // let go once the second waits for the store's lock or is done.
    void second_while_first_is_held(unsigned first_retries, const std::function<void()>& second)
    {
        qm_test::HeldStep held;
        std::thread first([&] {
            EXPECT_TRUE(store->update([&](qm4420::Config& settings) {
                held.arrive_and_wait();
                settings.set_retries(first_retries);
                return true;
            }));
        });
        const bool arrived = held.wait_arrived();
        EXPECT_TRUE(arrived) << "the first change never ran";
        if (arrived) {
            qm_test::TryingThread other(second);
            EXPECT_TRUE(other.wait_blocked_or_done());
            // Let go before `other` is joined, as it may wait for the lock.
            held.release();
        }
        // Let go also when it came too late.
        held.release();
        first.join();
    }

    const qm_test::TempDir dir{"settings_update"};
    const std::string path = dir.file("qm4420.conf");
    const std::shared_ptr<app_config> store = build_app_config(path);
};

} // namespace

TEST_F(SettingsUpdate, ChangeSeesTheStoredSettingsAndIsSaved)
{
    auto stored = store->get();
    stored->set_serial_port("/dev/ttyS1");
    store->set(stored);

    std::string seen;
    EXPECT_TRUE(store->update([&seen](qm4420::Config& settings) {
        seen = settings.serial_port();
        settings.set_retries(4);
        return true;
    }));
    EXPECT_EQ("/dev/ttyS1", seen);
    auto expected = *stored;
    expected.set_retries(4);
    EXPECT_TRUE(MessageDifferencer::Equals(expected, *store->get()));
    EXPECT_TRUE(MessageDifferencer::Equals(expected, on_disk()));
}

TEST_F(SettingsUpdate, RefusedChangeStoresAndSavesNothing)
{
    const auto before = *store->get();
    const std::string bytes_before = qm_test::read_bytes(path);
    EXPECT_FALSE(store->update([](qm4420::Config& settings) {
        settings.set_enabled(true);
        settings.set_serial_port("half done");
        return false;
    }));
    EXPECT_TRUE(MessageDifferencer::Equals(before, *store->get()));
    EXPECT_FALSE(store->enabled());
    EXPECT_EQ(bytes_before, qm_test::read_bytes(path));
}

// Each thread counts up its own field; no increment of either is lost, as
// a copy changed outside the store's lock would lose them.
TEST_F(SettingsUpdate, ChangesFromSeveralThreadsAreNeverLost)
{
    store->update([](qm4420::Config& settings) {
        settings.set_timeout_milliseconds(0);
        settings.set_retries(0);
        return true;
    });
    const int rounds = 150;
    std::vector<std::thread> threads;
    threads.emplace_back([this] {
        for (int i = 0; i < rounds; ++i) {
            store->update([](qm4420::Config& s) {
                s.set_timeout_milliseconds(s.timeout_milliseconds() + 1);
                return true;
            });
        }
    });
    threads.emplace_back([this] {
        for (int i = 0; i < rounds; ++i) {
            store->update([](qm4420::Config& s) {
                s.set_retries(s.retries() + 1);
                return true;
            });
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(static_cast<unsigned>(rounds), store->get()->timeout_milliseconds());
    EXPECT_EQ(static_cast<unsigned>(rounds), store->get()->retries());
    EXPECT_EQ(static_cast<unsigned>(rounds), on_disk().retries());
}

// A change held inside the store keeps every other change out until it is
// stored: an `update` or `set` tried meanwhile comes after it. Were the change
// made to a copy outside the store's lock, the other one would be stored
// first and then overwritten by the held change's copy.
TEST_F(SettingsUpdate, ChangeTriedWhileAnotherIsHeldComesAfterIt)
{
    struct Case
    {
        const char* what;
        // The second change sets this port.
        std::function<void(const std::string& port)> second;
        // Whether the held change's retries are still there at the end: an
        // update changes the settings the held change stored, a set replaces
        // them with its own whole settings.
        bool keeps_first;
    };
    // The settings as they were before the held change.
    qm4420::Config before;
    const Case cases[] = {
        {"update",
         [this](const std::string& port) {
             EXPECT_TRUE(store->update([&port](qm4420::Config& settings) {
                 settings.set_serial_port(port);
                 return true;
             }));
         },
         true},
        {"set",
         [this, &before](const std::string& port) {
             auto settings = std::make_shared<qm4420::Config>(before);
             settings->set_serial_port(port);
             EXPECT_TRUE(store->set(settings));
         },
         false},
    };
    unsigned round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        before = *store->get();
        const unsigned first_retries = before.retries() + 1;
        const std::string port = "/dev/ttyS" + std::to_string(++round);
        second_while_first_is_held(first_retries, [&] { c.second(port); });

        const auto stored = store->get();
        EXPECT_EQ(port, stored->serial_port()) << "the second change was lost";
        EXPECT_EQ(c.keeps_first ? first_retries : before.retries(), stored->retries());
        EXPECT_TRUE(MessageDifferencer::Equals(*stored, on_disk()));
    }
}

// A change whose save fails is not stored, whether the whole settings are
// set or changed in one step: the store keeps handing out the settings it
// had, and the file keeps them. Once the save can go through, the same
// change is stored. A directory with something in it at the writer's
// temporary name fails the save, even as root.
TEST_F(SettingsUpdate, ChangeWhoseSaveFailsStoresNothing)
{
    struct Case
    {
        const char* what;
        std::function<bool(const qm4420::Config& changed)> store;
    };
    const Case cases[] = {
        {"set",
         [this](const qm4420::Config& changed) {
             return store->set(std::make_shared<qm4420::Config>(changed));
         }},
        {"update",
         [this](const qm4420::Config& changed) {
             return store->update([&changed](qm4420::Config& settings) {
                 settings.CopyFrom(changed);
                 return true;
             });
         }},
    };
    const std::string temporary = tulvar::atomic_temporary_path(path);
    const std::string kept = temporary + "/kept";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qm4420::Config before = *store->get();
        const std::string bytes_before = qm_test::read_bytes(path);
        qm4420::Config changed = before;
        changed.set_enabled(!before.enabled());
        changed.set_serial_port(before.serial_port() + "1");

        ASSERT_EQ(::mkdir(temporary.c_str(), 0755), 0);
        qm_test::write_bytes(kept, "not the store's");
        {
            qm_test::ScopedLogCapture log{tulvar::TraceLevel::Error, "settings_tests"};
            EXPECT_FALSE(c.store(changed));
            EXPECT_EQ(1u, log->count(tulvar::TraceLevel::Error, "Failed to save config to disk"));
        }
        EXPECT_TRUE(MessageDifferencer::Equals(before, *store->get()));
        EXPECT_EQ(before.enabled(), store->enabled());
        EXPECT_EQ(bytes_before, qm_test::read_bytes(path));

        ASSERT_EQ(::unlink(kept.c_str()), 0);
        ASSERT_EQ(::rmdir(temporary.c_str()), 0);
        EXPECT_TRUE(c.store(changed));
        EXPECT_TRUE(MessageDifferencer::Equals(changed, *store->get()));
        EXPECT_EQ(changed.enabled(), store->enabled());
        EXPECT_TRUE(MessageDifferencer::Equals(changed, on_disk()));
    }
}
