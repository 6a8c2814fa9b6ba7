#pragma once
// What the work on the controller link gives way to, and whether an exchange
// just did. The service loop asks for it (a stop, new settings or a
// configuration change waiting to be taken); an exchange that retries asks
// it between two attempts and, when it ends early for it, says so here, so
// that the readings can tell a reply never fully waited for from a silent
// controller.
//
// Only the core service thread asks and notes; the check itself may read
// what other threads set.

#include <functional>
#include <utility>

class give_way
{
public:
    explicit give_way(std::function<bool()> check = nullptr) : check_(std::move(check)) {}

    // Whether the work is to give way now.
    bool asked() const { return check_ && check_(); }

    // Noted by an exchange that ended before its last attempt because it was
    // asked to give way.
    void note_cut_short() { cut_short_ = true; }

    // Whether an exchange was cut short since the last call; clears it.
    bool take_cut_short() { return std::exchange(cut_short_, false); }

private:
    std::function<bool()> check_;
    bool cut_short_ = false;
};
