// A sound output for the media tests: a sound card simulated on the system
// clock, which a test can make slow to wake, slow to play, stall, fail its
// delay query or break, and ask at any moment how much has been heard.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include "media/SoundOutput.h"

namespace mediatest {

// Times are seconds of sound heard, unless they say otherwise.
struct SoundScript {
    double wake = 0;       // system seconds from the start until the first sample is heard
    double speed = 1;      // how fast the card plays: 0.8 is a fifth slow
    double stallAt = -1;   // it stops taking samples here...
    double stallFor = 0;   // ...for this many system seconds
    double failFrom = -1;  // its delay query fails from here...
    double failTo = -1;    // ...to here
    int failEvery = 0;     // and every n-th query fails throughout
    double breakAt = -1;   // it fails for good here
    double buffer = 0.2;   // seconds it holds
};

class FakeCard {
public:
    using Steady = std::chrono::steady_clock;

    explicit FakeCard(SoundScript script) : script_(script) {}

    // What the test reads, from its own thread.
    double Heard() {
        std::lock_guard lock(mutex_);
        Advance();
        return rate_ ? played_ / rate_ : 0;
    }
    long Written() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    unsigned Rate() {
        std::lock_guard lock(mutex_);
        return rate_;
    }
    int FailedQueries() {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    bool Broken(Steady::time_point* when = nullptr) {
        std::lock_guard lock(mutex_);
        Advance();
        if (when) *when = brokeAt_;
        return broken_;
    }
    // When the last sample written was heard; false while some is unheard.
    bool AllHeard(Steady::time_point& when) {
        std::lock_guard lock(mutex_);
        Advance();
        when = allHeardAt_;
        return written_ > 0 && played_ >= written_;
    }

private:
    friend class FakeSound;

    double Now() const { return std::chrono::duration<double>(Steady::now() - epoch_).count(); }

    // Plays on from the last call to now, through the script's events.
    void Advance() {
        const double now = Now();
        if (!started_ || broken_ || rate_ == 0) {
            at_ = now;
            return;
        }
        double t = std::max(at_, playFrom_);
        while (t < now) {
            if (t < stallUntil_) {
                t = std::min(now, stallUntil_);
                continue;
            }
            const bool toStall = script_.stallAt >= 0 && !stalled_;
            const bool toBreak = script_.breakAt >= 0;
            double target = static_cast<double>(written_);
            if (toStall) target = std::min(target, script_.stallAt * rate_);
            if (toBreak) target = std::min(target, script_.breakAt * rate_);
            if (target - played_ <= 0) {
                if (toStall && played_ >= script_.stallAt * rate_) {
                    stalled_ = true;
                    stallUntil_ = t + script_.stallFor;
                    continue;
                }
                if (toBreak && played_ >= script_.breakAt * rate_) {
                    broken_ = true;
                    brokeAt_ = epoch_ + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(t));
                }
                break;  // run dry, or broken: nothing plays
            }
            const double perSecond = rate_ * script_.speed;
            const double needs = (target - played_) / perSecond;
            if (t + needs <= now) {
                played_ = target;
                t += needs;
                if (played_ >= written_)
                    allHeardAt_ = epoch_ + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(t));
            } else {
                played_ += (now - t) * perSecond;
                t = now;
            }
        }
        at_ = now;
    }

    void StartLocked() {
        if (started_) return;
        started_ = true;
        playFrom_ = Now() + script_.wake;
    }

    const SoundScript script_;
    const Steady::time_point epoch_ = Steady::now();
    // The following fields are protected by mutex_.
    std::mutex mutex_;
    unsigned rate_ = 0;
    long bufferFrames_ = 0;
    long written_ = 0;
    double played_ = 0;
    double at_ = 0;
    bool started_ = false;
    double playFrom_ = 0;
    bool stalled_ = false;
    double stallUntil_ = -1;
    bool broken_ = false;
    Steady::time_point brokeAt_{};
    Steady::time_point allHeardAt_{};
    int queries_ = 0;
    int failed_ = 0;
};

// The output the device plays on, over a card that the test keeps too.
class FakeSound final : public media::SoundOutput {
public:
    explicit FakeSound(std::shared_ptr<FakeCard> card) : card_(std::move(card)) {}

    bool Open(unsigned rate, unsigned) override {
        std::lock_guard lock(card_->mutex_);
        card_->rate_ = rate;
        card_->bufferFrames_ = std::max(1L, static_cast<long>(card_->script_.buffer * rate));
        return true;
    }

    long Write(const std::int16_t*, long frames) override {
        FakeCard& c = *card_;
        std::lock_guard lock(c.mutex_);
        c.Advance();
        if (c.broken_) return -1;
        const long held = c.written_ - static_cast<long>(std::floor(c.played_));
        const long n = std::clamp(c.bufferFrames_ - held, 0L, frames);
        c.written_ += n;
        // Like ALSA, it begins to play once its buffer is full.
        if (c.written_ - static_cast<long>(c.played_) >= c.bufferFrames_) c.StartLocked();
        return n;
    }

    void Wait(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    bool Delay(long& frames) override {
        FakeCard& c = *card_;
        std::lock_guard lock(c.mutex_);
        c.Advance();
        ++c.queries_;
        const double heard = c.rate_ ? c.played_ / c.rate_ : 0;
        const bool inSpan = c.script_.failFrom >= 0 && heard >= c.script_.failFrom && heard < c.script_.failTo;
        const bool nth = c.script_.failEvery > 0 && c.queries_ % c.script_.failEvery == 0;
        if (c.broken_ || inSpan || nth) {
            ++c.failed_;
            return false;
        }
        frames = c.written_ - static_cast<long>(std::floor(c.played_));
        return true;
    }

    void Start() override {
        std::lock_guard lock(card_->mutex_);
        card_->StartLocked();
    }

    void Stop() override {}

private:
    std::shared_ptr<FakeCard> card_;
};

}  // namespace mediatest
