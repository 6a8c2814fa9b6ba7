/*
 * Keeps issued asynchronous transfers alive in a mutex-guarded list until the platform reports
 * them ended, then completes and drops them. update collects this list and also the process-wide
 * list that destroyed lists hand their running transfers to. cancel_and_wait asks for
 * cancellation, then alternates collections with aio_suspend waits. A transfer counts as running
 * only once issued, so one never started is not waited for and not collected.
 */
#include "morsk/internal/pending_transfers.h"

#include <cerrno>
#include <vector>

namespace morsk {
namespace internal {

namespace {

// Transfers still running when their driver went away. The list is never
// destroyed, not even at exit, since the platform may still write into them.
PendingTransfers& left_behind()
{
    static auto* transfers = new PendingTransfers();
    return *transfers;
}

bool has_ended(AsyncSerialRequestBase& transfer)
{
    // A transfer not yet issued has no request with the platform, so it never counts as ended.
    return transfer.is_issued() && aio_error(transfer.control_block()) != EINPROGRESS;
}

} // namespace

PendingTransfers::~PendingTransfers()
{
    // Swapped out under the lock so that adding to the left-behind list never holds both list
    // mutexes at once.
    std::list<std::shared_ptr<AsyncSerialRequestBase>> remaining;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        remaining.swap(pending_);
    }
    for (auto& transfer : remaining) {
        // Ended and never-issued transfers are dropped here without being completed.
        if (transfer->is_issued() && !has_ended(*transfer)) {
            left_behind().add(std::move(transfer));
        }
    }
}

void PendingTransfers::add(std::shared_ptr<AsyncSerialRequestBase> transfer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(transfer));
}

void PendingTransfers::collect()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
        AsyncSerialRequestBase& transfer = **it;
        if (!has_ended(transfer)) {
            ++it;
            continue;
        }
        aiocb* cb = transfer.control_block();
        // A failed transfer completes with 0 bytes; aio_return is still called so the platform
        // releases the request's result.
        const bool failed = aio_error(cb) != 0;
        const ssize_t result = aio_return(cb);
        transfer.complete(failed ? 0 : result);
        it = pending_.erase(it);
    }
}

void PendingTransfers::update()
{
    collect();
    // Keeps the left-behind list's own update from collecting it twice.
    if (this != &left_behind()) {
        left_behind().collect();
    }
}

bool PendingTransfers::empty() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.empty();
}

bool PendingTransfers::any_running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& transfer : pending_) {
        if (transfer->is_issued()) {
            return true;
        }
    }
    return false;
}

void PendingTransfers::wait_for_any(std::chrono::milliseconds pause)
{
    std::vector<const aiocb*> running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& transfer : pending_) {
            if (transfer->is_issued()) {
                running.push_back(transfer->control_block());
            }
        }
    }
    if (running.empty()) {
        return;
    }
    // Splits the pause into whole seconds and the nanoseconds left: 1500 ms gives {1, 500000000}.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(pause - seconds).count())};
    // Returns early when any of them ends; a time-out or a signal only ends
    // this round.
    aio_suspend(running.data(), static_cast<int>(running.size()), &timeout);
}

bool PendingTransfers::cancel_and_wait(int rounds, std::chrono::milliseconds pause)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& transfer : pending_) {
            if (transfer->is_issued()) {
                // Cancellation is only asked for; a transfer an I/O thread has already taken up
                // keeps running.
                aio_cancel(transfer->control_block()->aio_fildes, transfer->control_block());
            }
        }
    }
    for (int round = 0; round < rounds; ++round) {
        update();
        if (!any_running()) {
            return true;
        }
        wait_for_any(pause);
    }
    // A last collection after the final wait, so a transfer ending during it still counts as
    // finished.
    update();
    return !any_running();
}

} // namespace internal
} // namespace morsk
