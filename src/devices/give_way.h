#pragma once
// What the work on the controller link gives way to, whether the last
// exchange did, and the attempts that exchanges cut short have made so far. The
// service loop asks for it: a stop, or a change waiting to be taken (new
// settings, or a configuration change). An exchange that retries asks it
// between two attempts and says here whether it ended early for it, so that
// the readings can tell a reply never fully waited for from a silent
// controller, and keeps here the attempts it made, so that the same request
// goes on with those it has left. They are kept for the round of readings
// under way only: whoever starts a new round, or a new line, forgets them.
//
// Only the core service thread asks, notes and keeps; the checks themselves
// may read what other threads set.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class give_way
{
public:
    using check = std::function<bool()>;

    // `stopping`: the service stops. `change_waiting`: a change waits to be
    // taken. Either may be empty (never).
    explicit give_way(check stopping = nullptr, check change_waiting = nullptr)
        : stopping_(std::move(stopping)), change_waiting_(std::move(change_waiting))
    {
    }

    // Whether the work is to give way now, for a stop or a change.
    bool asked() const { return stopping() || change_waiting(); }
    // Whether the service stops: nothing more is to be asked of the line.
    bool stopping() const { return stopping_ && stopping_(); }
    // Whether a change waits to be taken.
    bool change_waiting() const { return change_waiting_ && change_waiting_(); }

    // Whether an exchange was cut short is of that exchange alone: each one
    // clears the note as it begins, and notes it when it ends before its
    // last attempt because it was asked to give way. So what is found after
    // an exchange is never what an exchange before it left, such as a write
    // cut short just before a reading whose last attempt went unanswered.
    void exchange_begins() { cut_short_ = false; }
    void note_cut_short() { cut_short_ = true; }

    // Whether the last exchange was cut short; clears it, so that a reading
    // that made no exchange finds nothing.
    bool take_cut_short() { return std::exchange(cut_short_, false); }

    // The attempts an exchange of this request at this line speed made before
    // it was cut short, kept until it is sent again; 0 when none are kept.
    // They are no longer kept once taken.
    std::uint64_t take_kept_attempts(const std::vector<std::uint8_t>& request, unsigned baud)
    {
        const auto found = kept_.find({request, baud});
        if (found == kept_.end()) {
            return 0;
        }
        const std::uint64_t attempts = found->second;
        kept_.erase(found);
        return attempts;
    }
    void keep_attempts(const std::vector<std::uint8_t>& request, unsigned baud, std::uint64_t attempts)
    {
        kept_[{request, baud}] = attempts;
    }
    // A new round of readings, or a new line: every exchange starts afresh.
    void forget_kept_attempts() { kept_.clear(); }

private:
    check stopping_;
    check change_waiting_;
    bool cut_short_ = false;
    std::map<std::pair<std::vector<std::uint8_t>, unsigned>, std::uint64_t> kept_;
};
