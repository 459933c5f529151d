// The picture's clock: on its own with given instants, and driving the AVI
// device over a simulated sound card that wakes late, plays slow, stalls,
// fails its delay query or breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FakeSound.h"
#include "MediaTestUtil.h"
#include "media/Clock.h"

namespace {

using namespace mediatest;
using media::Clock;

// ---------------------------------------------------------------- the clock alone

struct Step {
    int atMs;
    enum { Read, Heard, Release } what;
    double seconds;  // heard: what the sound reports; read: what the clock must read
};

void RunSteps(Clock& clock, Clock::Steady::time_point t0, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        SCOPED_TRACE("at " + std::to_string(s.atMs) + " ms");
        const auto at = t0 + std::chrono::milliseconds(s.atMs);
        switch (s.what) {
            case Step::Read: EXPECT_NEAR(clock.Now(at), s.seconds, 1e-9); break;
            case Step::Heard: clock.Heard(s.seconds, at); break;
            case Step::Release: clock.Release(at); break;
        }
    }
}

TEST(PictureClock, FollowsTheSoundAsHeard) {
    struct Case {
        const char* what;
        bool sound;
        std::vector<Step> steps;
    };
    const double ahead = Clock::kAheadOfSound;
    const int deadlineMs = static_cast<int>(Clock::kFirstSoundDeadline * 1000);
    const std::vector<Case> cases = {
        {"no sound: the system clock from the start", false,
         {{0, Step::Read, 1.0}, {250, Step::Read, 1.25}, {1000, Step::Read, 2.0}}},
        {"waits on the start until the first sound, then follows it", true,
         {{0, Step::Read, 1.0},
          {700, Step::Read, 1.0},
          {800, Step::Heard, 1.01},
          {800, Step::Read, 1.01},
          {820, Step::Read, 1.03},
          {830, Step::Heard, 1.04},
          {835, Step::Read, 1.045}}},
        {"a stalled sound holds it just past the last report", true,
         {{0, Step::Heard, 1.0},
          {20, Step::Heard, 1.0},
          {40, Step::Heard, 1.0},
          {300, Step::Read, 1.0 + ahead},
          {900, Step::Read, 1.0 + ahead},
          {950, Step::Heard, 1.02},
          {950, Step::Read, 1.0 + ahead},
          {1000, Step::Heard, 1.08},
          {1010, Step::Read, 1.09}}},
        {"a report behind what it read holds it, never back", true,
         {{0, Step::Heard, 1.0},
          {30, Step::Read, 1.03},
          {30, Step::Heard, 0.9},
          {40, Step::Read, 1.03},
          {130, Step::Read, 1.03},
          {140, Step::Heard, 1.01},
          {160, Step::Read, 1.03},
          {160, Step::Heard, 1.05}}},
        {"held behind its sound, it catches up half again as fast, no faster", true,
         {{0, Step::Heard, 1.0},
          {500, Step::Read, 1.0 + ahead},
          {500, Step::Heard, 1.5},
          {600, Step::Read, 1.0 + ahead + 0.15},
          {800, Step::Read, 1.0 + ahead + 0.45},
          {850, Step::Read, 1.5 + ahead}}},
        {"no sound by the deadline: runs on from the start at the deadline", true,
         {{deadlineMs - 1, Step::Read, 1.0},
          {deadlineMs + 500, Step::Read, 1.5},
          // Sound heard late holds the clock until it has caught up.
          {deadlineMs + 600, Step::Heard, 1.2},
          {deadlineMs + 610, Step::Read, 1.5},
          {deadlineMs + 700, Step::Heard, 1.7},
          {deadlineMs + 800, Step::Read, 1.7 + ahead}}},
        {"let go: runs on the system clock from where it stood", true,
         {{0, Step::Heard, 1.0},
          {500, Step::Release, 0},
          {500, Step::Read, 1.0 + ahead},
          {1500, Step::Read, 2.0 + ahead},
          {1600, Step::Heard, 9.0},
          {1700, Step::Read, 2.2 + ahead}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock;
        const auto t0 = Clock::Steady::now();
        clock.Start(1.0, c.sound, t0);
        RunSteps(clock, t0, c.steps);
    }
}

// ---------------------------------------------------------------- the device on a simulated card

constexpr double kFrame = 0.1;       // ten frames a second
constexpr std::uint32_t kFrames = 20;
// How far a poll every millisecond may see the picture past the sound: the
// clock's own allowance, and the moment between reading the two.
constexpr double kAheadSlack = Clock::kAheadOfSound + 0.02;
// How far behind the sound the picture may fall on a busy machine.
constexpr double kBehindSlack = kFrame + 0.2;
constexpr auto kTick = 100ms;

std::string SoundClip() {
    // A low rate: one decoded chunk of the sound spans several pictures.
    auto recipe = Recipe(clips::Picture::Mpeg4, clips::Sound::AdpcmIma, kFrames, 10);
    recipe.sampleRate = 11025;
    return Clip("sound-clock.avi", recipe);
}

struct Sample {
    Steady::time_point at;
    std::uint32_t position;
    double heard;
};

struct Playback {
    std::vector<Sample> samples;
    Steady::time_point played;
    Steady::time_point lastFrame{};  // when the last frame was first seen
    Steady::time_point endAt{};      // when the end position was first seen
    Steady::time_point endSeen{};    // the first 100 ms tick that saw the end
    bool ended = false;
};

// Plays the clip over `card`, reading position and sound every millisecond,
// and the position on 100 ms ticks as the viewer does.
Playback Play(const std::shared_ptr<FakeCard>& card, std::chrono::milliseconds limit = 10000ms) {
    const auto service = media::CreateAviService(
        {.sound = true, .output = [card] { return std::make_unique<FakeSound>(card); }});
    std::unique_ptr<media::Device> d;
    Playback run;
    EXPECT_EQ(service->Open(SoundClip(), d), media::kOk);
    if (!d) return run;
    EXPECT_EQ(d->Length(), kFrames);
    run.played = Steady::now();
    d->Play();
    auto tick = run.played + kTick;
    Until(
        [&] {
            const auto now = Steady::now();
            const std::uint32_t position = d->Position();
            run.samples.push_back({now, position, card->Heard()});
            if (position == kFrames - 1 && run.lastFrame == Steady::time_point{}) run.lastFrame = now;
            if (position == kFrames && run.endAt == Steady::time_point{}) run.endAt = now;
            if (now >= tick) {
                tick += kTick;
                if (position == kFrames) {
                    run.endSeen = now;
                    run.ended = true;
                }
            }
            return run.ended;
        },
        limit, 1ms);
    return run;
}

// The picture never goes back and never runs ahead of the sound; where the
// sound is live it keeps up with it.
void ExpectFollows(const Playback& run, Steady::time_point liveUntil = Steady::time_point::max()) {
    ASSERT_FALSE(run.samples.empty());
    for (std::size_t i = 0; i < run.samples.size(); ++i) {
        const Sample& s = run.samples[i];
        if (i > 0) {
            ASSERT_GE(s.position, run.samples[i - 1].position) << "backwards at sample " << i;
        }
        if (s.position >= kFrames || s.at > liveUntil) continue;
        ASSERT_LE(s.position * kFrame, s.heard + kAheadSlack)
            << "frame " << s.position << " with " << s.heard << " s heard";
        ASSERT_GE(s.position * kFrame, s.heard - kBehindSlack)
            << "frame " << s.position << " with " << s.heard << " s heard";
    }
}

// Every frame was up, and the end came within one tick of the last frame's time.
void ExpectEnds(const Playback& run) {
    ASSERT_TRUE(run.ended) << "the end position never came";
    std::vector<std::uint32_t> seen;
    for (const Sample& s : run.samples)
        if (seen.empty() || seen.back() != s.position) seen.push_back(s.position);
    EXPECT_EQ(seen.size(), kFrames + 1u) << "a frame was skipped";
    const auto lastFrameOver = run.lastFrame + std::chrono::duration_cast<Steady::duration>(
                                                   std::chrono::duration<double>(kFrame));
    // The slack is the poll's own: on a busy machine it wakes late.
    EXPECT_LE(run.endAt - lastFrameOver, 80ms);
    EXPECT_LE(run.endSeen - lastFrameOver, kTick + 80ms);
}

struct Trouble {
    const char* what;
    SoundScript script;
};

TEST(SoundClock, ThePictureHoldsWithTheSoundThenFollows) {
    const Trouble cases[] = {
        {"a sound server waking its sink", {.wake = 0.6}},
        {"a card a fifth slow", {.speed = 0.8}},
        {"a stall mid-clip", {.stallAt = 0.8, .stallFor = 0.7}},
        {"a stall at the very start", {.stallAt = 0.0, .stallFor = 0.5}},
    };
    for (const Trouble& c : cases) {
        SCOPED_TRACE(c.what);
        auto card = std::make_shared<FakeCard>(c.script);
        const Playback run = Play(card);
        ExpectFollows(run);
        ExpectEnds(run);
    }
}

TEST(SoundClock, AFailedDelayQueryNeverPutsThePictureAhead) {
    const Trouble cases[] = {
        {"every third query, on a card a fifth slow", {.speed = 0.8, .failEvery = 3}},
        {"a fifth of a second of them", {.failFrom = 0.6, .failTo = 0.8}},
        {"all of them through a stall", {.stallAt = 0.6, .stallFor = 0.5, .failFrom = 0.6, .failTo = 0.61}},
    };
    for (const Trouble& c : cases) {
        SCOPED_TRACE(c.what);
        auto card = std::make_shared<FakeCard>(c.script);
        const Playback run = Play(card);
        EXPECT_GT(card->FailedQueries(), 0);
        ExpectFollows(run);
        ExpectEnds(run);
    }
}

TEST(SoundClock, ABrokenCardLeavesThePictureOnTheSystemClockFromWhereTheSoundWas) {
    auto card = std::make_shared<FakeCard>(SoundScript{.breakAt = 0.9});
    const Playback run = Play(card);
    Steady::time_point broke;
    ASSERT_TRUE(card->Broken(&broke));
    ExpectFollows(run, broke);
    ExpectEnds(run);
    // The rest of the clip takes its own time after the break, no more, no less.
    const double rest = std::chrono::duration<double>(run.lastFrame - broke).count();
    EXPECT_GT(rest, (kFrames - 1) * kFrame - 0.9 - kAheadSlack - 0.05);
    EXPECT_LT(rest, (kFrames - 1) * kFrame - 0.9 + 0.3);
}

TEST(SoundClock, NoSoundHeardByTheDeadlineThePictureRunsOnAlone) {
    // A card that takes its fill and never plays.
    auto card = std::make_shared<FakeCard>(SoundScript{.wake = 1000});
    const Playback run = Play(card);
    for (const Sample& s : run.samples) {
        if (s.at - run.played > std::chrono::duration<double>(Clock::kFirstSoundDeadline) - 50ms) break;
        ASSERT_EQ(s.position, 0u) << "the picture ran before the deadline";
    }
    ExpectEnds(run);
    EXPECT_EQ(card->Heard(), 0);
}

TEST(SoundClock, SoundHeardAfterTheDeadlineIsCutToMeetThePicture) {
    auto card = std::make_shared<FakeCard>(SoundScript{.wake = Clock::kFirstSoundDeadline + 0.6});
    const Playback run = Play(card, 12000ms);
    ExpectEnds(run);
    // The sound that came late was not played on after the picture's end.
    Steady::time_point allHeard;
    ASSERT_TRUE(Until([&] { return card->AllHeard(allHeard); }, 3000ms));
    EXPECT_LT(std::chrono::duration<double>(allHeard - run.lastFrame).count(), kFrame + 0.25);
    EXPECT_LT(card->Written(), static_cast<long>(card->Rate() * (kFrames * kFrame - 0.4)));
}

}  // namespace
