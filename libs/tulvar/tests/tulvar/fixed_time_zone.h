// Sets the process's time zone for one test and restores it afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace tulvar_test {

class FixedTimeZone
{
public:
    explicit FixedTimeZone(const char* zone)
    {
        // getenv's pointer may be invalidated by the setenv inside set(), so the old value is
        // copied into old_zone_ before the new zone is applied.
        const char* old = std::getenv("TZ");
        had_zone_ = old != nullptr;
        if (had_zone_) {
            old_zone_ = old;
        }
        set(zone);
    }
    ~FixedTimeZone()
    {
        if (had_zone_) {
            set(old_zone_.c_str());
        } else {
            // With no TZ before, the variable is removed rather than left empty, and tzset makes
            // the time functions drop the test zone again.
            unsetenv("TZ");
            tzset();
        }
    }
    // A copy would restore the saved zone a second time, so copying is refused.
    FixedTimeZone(const FixedTimeZone&) = delete;
    FixedTimeZone& operator=(const FixedTimeZone&) = delete;

    static void set(const char* zone)
    {
        // Overwrite is 1 so an existing TZ is replaced; tzset is needed for localtime and similar
        // calls to pick up the new value.
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool had_zone_ = false;
    std::string old_zone_;
};

} // namespace tulvar_test
