// The configuration change queue over real POSIX message queues, each under
// a name of its own and removed after the test.

#include "config/change_queue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <mqueue.h>
#include <unistd.h>

namespace {

using VpCfg::CVpCfgChangeQueue;

// Drives the change-notification queue against real POSIX message queues. The fixture gives each
// test a queue name built from the process id and a counter, removes any leftover queue of that
// name before the test, and removes it again afterwards. The helpers reopen the queue read-only to
// read its attributes, so tests can count waiting notifications without going through the object
// under test. Tests that cannot create a queue skip rather than fail.
class ChangeQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int sequence = 0;
        name_ = "/qm4420-change-queue-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++);
        ::mq_unlink(name_.c_str());
    }
    void TearDown() override { ::mq_unlink(name_.c_str()); }

    // Attributes of the queue, or none when it cannot be opened (errno says
    // why).
    std::optional<mq_attr> queue_attributes() const
    {
        const mqd_t queue = ::mq_open(name_.c_str(), O_RDONLY);
        if (queue == static_cast<mqd_t>(-1)) {
            return std::nullopt;
        }
        mq_attr attributes{};
        ::mq_getattr(queue, &attributes);
        ::mq_close(queue);
        return attributes;
    }

    // Messages waiting in the queue, or -1 when it cannot be opened.
    long waiting() const
    {
        const std::optional<mq_attr> attributes = queue_attributes();
        return attributes ? attributes->mq_curmsgs : -1;
    }

    std::string name_;
};

TEST_F(ChangeQueueTest, WithoutAQueueNothingIsSentOrReceived)
{
    CVpCfgChangeQueue queue;
    CVpCfgChangeQueue named(0, name_);
    ::mq_unlink(name_.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, named.Send());
    EXPECT_EQ(0, named.Receive());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST_F(ChangeQueueTest, AFullQueueLosesTheNotificationAndAReceiveWaits)
{
    CVpCfgChangeQueue queue(2, name_);
    if (waiting() < 0) {
        GTEST_SKIP() << "POSIX message queues are not available here (errno " << errno << ")";
    }
    const mq_attr attributes = queue_attributes().value_or(mq_attr{});
    EXPECT_EQ(2, attributes.mq_maxmsg);
    // Two messages of four bytes each are what the constructor creates when given a limit of 2.
    EXPECT_EQ(4, attributes.mq_msgsize);

    testing::internal::CaptureStdout();
    EXPECT_EQ(0, queue.Send());
    EXPECT_EQ(0, queue.Send());
    // The queue holds two notifications, so the third send fails with EAGAIN and that notification
    // is dropped, yet Send still returns 0; only the printed line shows the loss.
    EXPECT_EQ(0, queue.Send());
    EXPECT_EQ("errno = " + std::to_string(EAGAIN) + " Config Queue Not Open\n\r",
              testing::internal::GetCapturedStdout());

    // Another object on the same name, made with other limits, keeps the
    // queue as it is.
    CVpCfgChangeQueue other(5, name_);
    EXPECT_EQ(2, waiting());
    EXPECT_EQ(1, other.Receive());
    EXPECT_EQ(1, queue.Receive());
    EXPECT_EQ(0, waiting());

    // The third receive waits until a notification arrives.
    int received = 0;
    // Runs on another thread because this Receive blocks on the now empty queue until the Send
    // below delivers a notification.
    std::thread receiver([&] { received = queue.Receive(); });
    EXPECT_EQ(0, queue.Send());
    receiver.join();
    EXPECT_EQ(1, received);
    EXPECT_EQ(0, waiting()) << "the receiver took the notification sent after it started";
    queue.Flush();
}

TEST_F(ChangeQueueTest, AQueueWithLargerMessagesFailsEveryReceive)
{
    mq_attr attributes{};
    attributes.mq_maxmsg = 2;
    attributes.mq_msgsize = 64;
    const mqd_t raw = ::mq_open(name_.c_str(), O_RDWR | O_CREAT, 0644, &attributes);
    if (raw == static_cast<mqd_t>(-1)) {
        GTEST_SKIP() << "POSIX message queues are not available here (errno " << errno << ")";
    }
    ASSERT_EQ(0, ::mq_send(raw, "12345678", 8, 1));
    ::mq_close(raw);

    CVpCfgChangeQueue queue(2, name_);
    testing::internal::CaptureStdout();
    // The queue's messages are 64 bytes, larger than the buffer Receive passes, so mq_receive
    // fails with EMSGSIZE. Receive prints the errno but still returns 1, and the message stays
    // queued.
    EXPECT_EQ(1, queue.Receive());
    EXPECT_EQ("errno = " + std::to_string(EMSGSIZE) + "\n\r", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, waiting());
}

TEST(ChangeQueueDefaultNameTest, TheDefaultObjectSignalsOnVpCfg)
{
    const mqd_t existing = ::mq_open("/VpCfg", O_RDONLY);
    if (existing != static_cast<mqd_t>(-1)) {
        ::mq_close(existing);
        GTEST_SKIP() << "a queue /VpCfg exists already and is left alone";
    }
    // The object given a limit creates /VpCfg, and the default-constructed object uses that same
    // name. This test has no fixture, so it unlinks the name itself at the end.
    CVpCfgChangeQueue creator(3);
    CVpCfgChangeQueue queue;
    const mqd_t created = ::mq_open("/VpCfg", O_RDONLY);
    if (created == static_cast<mqd_t>(-1)) {
        GTEST_SKIP() << "POSIX message queues are not available here";
    }
    ::mq_close(created);
    EXPECT_EQ(0, queue.Send());
    EXPECT_EQ(1, creator.Receive());
    ::mq_unlink("/VpCfg");
}

} // namespace
