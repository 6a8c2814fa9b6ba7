#include "morsk/internal/line_settings.h"
#include "morsk/internal/pending_transfers.h"
#include "morsk/internal/terminal.h"
#include "pty_pair.h"
#include "qm_test/hang_guard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using morsk::internal::AsyncReadRequest;
using morsk::internal::AsyncWriteRequest;
using morsk::internal::PendingTransfers;
using morsk::internal::PortHandle;

bool descriptor_open(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// A write far larger than the pseudo-terminal buffers: it blocks in the
// platform's I/O thread until the master end is drained.
class BlockedWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok()) << pty.error();
        fd = morsk::internal::open_terminal(pty.slave_path());
        ASSERT_GE(fd, 0);
        termios t{};
        tcgetattr(fd, &t);
        t = morsk::internal::line_settings(t, morsk::SerialConfig{});
        tcsetattr(fd, TCSANOW, &t);
    }

    // Issues the blocked write on a descriptor that only the transfer holds,
    // or shares it with a transfer of `read_too`.
    std::weak_ptr<AsyncWriteRequest>
    issue_blocked_write(PendingTransfers& list, std::shared_ptr<AsyncReadRequest>* read_too = nullptr)
    {
        auto handle = std::make_shared<PortHandle>(fd);
        if (read_too) {
            *read_too = std::make_shared<AsyncReadRequest>(handle);
        }
        auto write = std::make_shared<AsyncWriteRequest>(handle);
        write->set_data(std::vector<uint8_t>(256 * 1024, 0x55));
        EXPECT_TRUE(write->start());
        list.add(write);
        // Only a transfer that an I/O thread has taken up is beyond cancelling;
        // the first bytes at the master end show that it has.
        pollfd p{pty.master(), POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, qm_test::kHangGuardMs), 1) << "the write never reached the line";
        return write;
    }

    // Reads the master end until `list` has let go of the descriptor; false
    // when it still holds it once the wait is taken to hang.
    bool drain_until_closed(PendingTransfers& list)
    {
        const auto deadline = std::chrono::steady_clock::now() + qm_test::kHangGuard;
        uint8_t buf[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            while (::read(pty.master(), buf, sizeof buf) > 0) {
            }
            list.update();
            if (!descriptor_open(fd)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    morsk::testing::PtyPair pty;
    int fd = -1;
};

TEST_F(BlockedWrite, RunningTransferKeepsItsDescriptorUntilItEnds)
{
    PendingTransfers list;
    auto write = issue_blocked_write(list);
    EXPECT_FALSE(list.cancel_and_wait(2, std::chrono::milliseconds(20)));
    // Still running: its buffer and the descriptor number stay taken.
    EXPECT_FALSE(write.expired());
    EXPECT_TRUE(descriptor_open(fd));
    EXPECT_TRUE(drain_until_closed(list));
    EXPECT_TRUE(write.expired());
    EXPECT_TRUE(list.empty());
}

TEST_F(BlockedWrite, TransferQueuedBehindARunningOneIsCancelled)
{
    PendingTransfers list;
    std::shared_ptr<AsyncReadRequest> read;
    auto write = issue_blocked_write(list, &read);
    // Transfers on one descriptor run one after the other: this read waits.
    read->resize(16);
    list.add(read);
    ASSERT_TRUE(read->start());
    EXPECT_FALSE(list.cancel_and_wait(2, std::chrono::milliseconds(20)));
    EXPECT_TRUE(read->done());
    EXPECT_TRUE(read->data().empty());
    EXPECT_FALSE(write.expired());
    read.reset();
    EXPECT_TRUE(drain_until_closed(list));
}

TEST_F(BlockedWrite, TransferOutlivesTheListThatMadeIt)
{
    std::weak_ptr<AsyncWriteRequest> write;
    {
        PendingTransfers list;
        write = issue_blocked_write(list);
    }
    EXPECT_FALSE(write.expired());
    EXPECT_TRUE(descriptor_open(fd));
    // Any later collection picks up what destroyed lists left behind.
    PendingTransfers other;
    EXPECT_TRUE(drain_until_closed(other));
    EXPECT_TRUE(write.expired());
}

TEST(PendingTransfers, FailedTransferCompletesWithoutBytes)
{
    PendingTransfers list;
    auto handle = std::make_shared<PortHandle>(-1);
    auto read = std::make_shared<AsyncReadRequest>(handle);
    read->resize(16);
    auto write = std::make_shared<AsyncWriteRequest>(handle);
    write->set_data({1, 2, 3});
    list.add(read);
    list.add(write);
    read->start();
    write->start();
    const auto deadline = std::chrono::steady_clock::now() + qm_test::kHangGuard;
    while (!list.empty() && std::chrono::steady_clock::now() < deadline) {
        list.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(read->done()) << "the failed read never completed";
    EXPECT_TRUE(write->done()) << "the failed write never completed";
    EXPECT_TRUE(read->data().empty());
}

TEST(PendingTransfers, TransferNeverIssuedIsNotWaitedFor)
{
    PendingTransfers list;
    list.add(std::make_shared<AsyncReadRequest>(std::make_shared<PortHandle>(-1)));
    EXPECT_TRUE(list.cancel_and_wait(20, std::chrono::milliseconds(500)));
    list.update();
    EXPECT_FALSE(list.empty());
}

} // namespace
