/*
 * Closes the port descriptor with its handle and starts and ends transfers: begin points the
 * control block at the whole buffer just before submitting, so a resize or set_data before start
 * is what the platform sees.
 */
#include "morsk/internal/async_transfer.h"

#include <unistd.h>

#include <cstring>

namespace morsk {
namespace internal {

PortHandle::~PortHandle()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

AsyncSerialRequestBase::AsyncSerialRequestBase(std::shared_ptr<PortHandle> fd) : fd_(std::move(fd))
{
    std::memset(&cb_, 0, sizeof cb_);
}

bool AsyncSerialRequestBase::begin(Submit submit)
{
    issued_.store(true);
    cb_.aio_fildes = fd_ ? fd_->fd() : -1;
    cb_.aio_buf = buffer_.data();
    cb_.aio_nbytes = buffer_.size();
    return submit(&cb_) == 0;
}

void AsyncReadRequest::complete(ssize_t result)
{
    if (result >= 0) {
        // A read shrinks the buffer to the bytes received, e.g. 64 requested and 10 read leaves
        // data() with 10.
        buffer().resize(static_cast<size_t>(result));
    }
    mark_done();
}

void AsyncWriteRequest::complete(ssize_t)
{
    mark_done();
}

} // namespace internal
} // namespace morsk
