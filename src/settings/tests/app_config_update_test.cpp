// Changing the stored settings in one step: what a change sees, what a
// refused change leaves, and changes from several threads at once.
#include "settings/app_config.h"

#include "qm_test/file_bytes.h"
#include "qm_test/temp_dir.h"
#include "settings/proto_file.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using google::protobuf::util::MessageDifferencer;

class SettingsUpdate : public ::testing::Test
{
protected:
    qm4420::Config on_disk() const { return *load_as<qm4420::Config>(path); }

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
