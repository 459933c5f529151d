// The clock the picture follows: a media time that runs on from where it was
// last set. The sound output sets it from what the sound device is playing;
// without sound it is set once when play begins and runs on the system clock.
#pragma once

#include <chrono>
#include <mutex>

namespace media {

class Clock {
public:
    using Steady = std::chrono::steady_clock;

    void Set(double seconds, Steady::time_point at = Steady::now()) {
        std::lock_guard lock(mutex_);
        seconds_ = seconds;
        at_ = at;
    }

    double Now(Steady::time_point now = Steady::now()) const {
        std::lock_guard lock(mutex_);
        return seconds_ + std::chrono::duration<double>(now - at_).count();
    }

    // The system time at which the clock will read `seconds`, were it to run on
    // undisturbed.
    Steady::time_point When(double seconds) const {
        std::lock_guard lock(mutex_);
        return at_ + std::chrono::duration_cast<Steady::duration>(
                         std::chrono::duration<double>(seconds - seconds_));
    }

private:
    mutable std::mutex mutex_;
    double seconds_ = 0;
    Steady::time_point at_ = Steady::now();
};

}  // namespace media
