#pragma once
// Tells another process that the configuration document has changed,
// through a POSIX message queue. A notification is one four-byte message;
// every call opens the queue, uses it and closes it again, and nothing ever
// removes the queue.

#include <string>

namespace VpCfg {

class CVpCfgChangeQueue
{
public:
    // The queue "/VpCfg"; no queue is touched.
    CVpCfgChangeQueue();
    // Creates the queue (mode 0644, four-byte messages, at most
    // `maxMessages` waiting) unless it exists; a failure is ignored.
    explicit CVpCfgChangeQueue(unsigned maxMessages);
    CVpCfgChangeQueue(unsigned maxMessages, std::string name);
    virtual ~CVpCfgChangeQueue() = default;

    // Posts one notification without blocking; a full queue loses it and
    // prints the error number. Returns the close result (0), or -1 when
    // the queue cannot be opened.
    int Send();
    // Waits for one notification. Returns 1 after a receive attempt, 0 when
    // the queue cannot be opened.
    int Receive();
    void Flush() {}

private:
    void Create(unsigned maxMessages);

    std::string m_name;
};

} // namespace VpCfg
