// The clock the picture follows, in seconds of the clip: the sound as heard.
//
// With sound it stands at the start until the sound thread reports the first
// sample heard, and then follows what it reports, running on the system
// clock between two reports for at most kAheadOfSound: a stalled device holds
// the picture instead of letting it run off and come back. When no sound is
// heard within kFirstSoundDeadline, or the sound thread lets go of it (the
// sound ended, or the device failed for good), it runs on the system clock
// from where it stands. Without sound it runs on the system clock from the
// start. It never goes backwards: a report behind what it has shown holds it
// until the sound catches up. Nor does it leap: when it has held too long (its
// sound could not tell what it had played), it catches up at most kCatchUp
// times as fast as the system clock, and no picture is left out.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>

namespace media {

class Clock {
public:
    using Steady = std::chrono::steady_clock;

    enum class Source {
        Waiting,  // sound expected, none heard yet: stands at the start
        Sound,    // follows the sound thread's reports
        Unheard,  // none heard by the deadline: system clock; the sound may still come
        System,   // for good: system clock
    };

    // How far past the last report of the sound the clock may run on.
    static constexpr double kAheadOfSound = 0.04;
    // How long the picture waits on its first frame for the sound.
    static constexpr double kFirstSoundDeadline = 2.0;
    // The most it speeds up to meet a sound it has fallen behind.
    static constexpr double kCatchUp = 1.5;

    // Starts a run at `seconds`, waiting for the sound when there is any.
    void Start(double seconds, bool sound, Steady::time_point now = Steady::now()) {
        std::lock_guard lock(mutex_);
        source_ = sound ? Source::Waiting : Source::System;
        shown_ = anchor_ = seconds;
        anchorAt_ = readAt_ = now;
        deadline_ = now + Seconds(kFirstSoundDeadline);
    }

    // Sound thread: the sound heard by `at` reaches `seconds`. The first
    // report ends the wait; a report of no progress leaves the clock to run
    // out its allowance past the last one.
    void Heard(double seconds, Steady::time_point at) {
        std::lock_guard lock(mutex_);
        AdvanceLocked(at);
        if (source_ == Source::System) return;
        if (source_ != Source::Sound || seconds != anchor_) {
            source_ = Source::Sound;
            anchor_ = seconds;
            anchorAt_ = at;
        }
    }

    // Sound thread: the sound drives the clock no more; it runs on by itself
    // from where it stands.
    void Release(Steady::time_point now = Steady::now()) {
        std::lock_guard lock(mutex_);
        NowLocked(now);
        source_ = Source::System;
        anchor_ = shown_;
        anchorAt_ = now;
    }

    // Any thread.
    double Now(Steady::time_point now = Steady::now()) {
        std::lock_guard lock(mutex_);
        return NowLocked(now);
    }

    Source Current(Steady::time_point now = Steady::now()) {
        std::lock_guard lock(mutex_);
        AdvanceLocked(now);
        return source_;
    }

    // How long a thread waiting for the clock to gain `left` seconds may
    // sleep before it looks again, so as not to oversleep: following the
    // sound the clock may run up to kCatchUp times as fast, and while it
    // waits for the first sound it may move at any moment.
    double SleepFor(double left, double most) {
        std::lock_guard lock(mutex_);
        switch (source_) {
            case Source::Waiting: return std::min(left, kWaitingPoll);
            case Source::Sound: return std::min(left / kCatchUp, most);
            case Source::Unheard:
            case Source::System: break;
        }
        return std::min(left, most);
    }

private:
    static constexpr double kWaitingPoll = 0.005;

    static Steady::duration Seconds(double s) {
        return std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(s));
    }
    static double Between(Steady::time_point from, Steady::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    }

    void AdvanceLocked(Steady::time_point now) {
        if (source_ == Source::Waiting && now >= deadline_) {
            source_ = Source::Unheard;
            anchorAt_ = deadline_;
        }
    }

    double NowLocked(Steady::time_point now) {
        AdvanceLocked(now);
        const double run = std::max(0.0, Between(anchorAt_, now));
        double value = anchor_;
        switch (source_) {
            case Source::Waiting: break;
            case Source::Sound: value += std::min(run, kAheadOfSound); break;
            case Source::Unheard:
            case Source::System: value += run; break;
        }
        const double since = std::max(0.0, Between(readAt_, now));
        readAt_ = std::max(readAt_, now);
        if (value > shown_) shown_ = std::min(value, shown_ + since * kCatchUp);
        return shown_;
    }

    // The following fields are protected by mutex_.
    std::mutex mutex_;
    Source source_ = Source::System;
    double anchor_ = 0;       // the clock's reading at anchorAt_
    Steady::time_point anchorAt_ = Steady::now();
    double shown_ = 0;        // the most it has read: it never reads less
    Steady::time_point readAt_ = Steady::now();  // when it last read shown_
    Steady::time_point deadline_ = Steady::now();
};

}  // namespace media
