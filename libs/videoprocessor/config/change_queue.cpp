#include "config/change_queue.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <mqueue.h>

namespace VpCfg {
namespace {

constexpr const char* kDefaultName = "/VpCfg";
constexpr long kMessageSize = 4;

} // namespace

CVpCfgChangeQueue::CVpCfgChangeQueue() : m_name(kDefaultName) {}

CVpCfgChangeQueue::CVpCfgChangeQueue(unsigned maxMessages) : m_name(kDefaultName)
{
    Create(maxMessages);
}

CVpCfgChangeQueue::CVpCfgChangeQueue(unsigned maxMessages, std::string name) : m_name(std::move(name))
{
    Create(maxMessages);
}

void CVpCfgChangeQueue::Create(unsigned maxMessages)
{
    mq_attr attributes{};
    attributes.mq_flags = 0;
    attributes.mq_maxmsg = static_cast<long>(maxMessages);
    attributes.mq_msgsize = kMessageSize;
    attributes.mq_curmsgs = 0;
    const mqd_t queue = mq_open(m_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644, &attributes);
    if (queue != static_cast<mqd_t>(-1)) {
        mq_close(queue);
    }
}

int CVpCfgChangeQueue::Send()
{
    const mqd_t queue = mq_open(m_name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (queue == static_cast<mqd_t>(-1)) {
        return -1;
    }
    const char message[kMessageSize] = {0, 0, 0, 0};
    if (mq_send(queue, message, sizeof message, 1) != 0) {
        std::printf("errno = %d Config Queue Not Open\n\r", errno);
        std::fflush(stdout);
    }
    return mq_close(queue);
}

int CVpCfgChangeQueue::Receive()
{
    const mqd_t queue = mq_open(m_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (queue == static_cast<mqd_t>(-1)) {
        return 0;
    }
    char message[kMessageSize];
    ssize_t received;
    // A signal that interrupts the wait (EINTR) is no failure of the queue:
    // nothing was received and nothing is wrong, so wait again rather than
    // print an error and return as if a notification had come.
    do {
        received = mq_receive(queue, message, sizeof message, nullptr);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        std::printf("errno = %d\n\r", errno);
        std::fflush(stdout);
    }
    mq_close(queue);
    return 1;
}

} // namespace VpCfg
