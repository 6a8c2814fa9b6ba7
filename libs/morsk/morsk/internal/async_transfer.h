#pragma once

#include "morsk/async_request.h"
#include "morsk/internal/port_handle.h"

#include <aio.h>
#include <sys/types.h>

#include <atomic>
#include <memory>

namespace morsk {
namespace internal {

// State shared by the read and write transfers: the platform's control block,
// the buffer it points into and the port descriptor it works on. The object
// must stay alive, and its buffer untouched, until the transfer is found
// finished.
class AsyncSerialRequestBase
{
public:
    explicit AsyncSerialRequestBase(std::shared_ptr<PortHandle> fd);
    virtual ~AsyncSerialRequestBase() = default;
    AsyncSerialRequestBase(const AsyncSerialRequestBase&) = delete;
    AsyncSerialRequestBase& operator=(const AsyncSerialRequestBase&) = delete;

    // Called once the transfer has ended, with its byte count (0 after an
    // error); sets the done flag.
    virtual void complete(ssize_t result) = 0;

    bool is_issued() const { return issued_.load(); }
    bool is_done() const { return done_.load(); }
    aiocb* control_block() { return &cb_; }
    const aiocb* control_block() const { return &cb_; }

protected:
    using Submit = int (*)(aiocb*);
    // Fills the control block for the whole buffer and hands it to the platform.
    bool begin(Submit submit);
    void mark_done() { done_.store(true); }
    std::vector<uint8_t>& buffer() { return buffer_; }
    const std::vector<uint8_t>& buffer() const { return buffer_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> issued_{false};
    std::shared_ptr<PortHandle> fd_;
    aiocb cb_;
    std::vector<uint8_t> buffer_;
};

// Joins the shared state with one of the public transfer interfaces.
template <class Interface> class AsyncTransfer : public AsyncSerialRequestBase, public Interface
{
public:
    using AsyncSerialRequestBase::AsyncSerialRequestBase;
    bool done() const override { return is_done(); }
};

class AsyncReadRequest final : public AsyncTransfer<AsyncSerialReadRequest>
{
public:
    using AsyncTransfer::AsyncTransfer;
    bool start() override { return begin(&aio_read); }
    void resize(size_t size) override { buffer().resize(size); }
    std::vector<uint8_t> data() const override { return buffer(); }
    void complete(ssize_t result) override;
};

class AsyncWriteRequest final : public AsyncTransfer<AsyncSerialWriteRequest>
{
public:
    using AsyncTransfer::AsyncTransfer;
    bool start() override { return begin(&aio_write); }
    void set_data(const std::vector<uint8_t>& bytes) override { buffer() = bytes; }
    void complete(ssize_t result) override;
};

} // namespace internal
} // namespace morsk
