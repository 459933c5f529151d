// The timeline: frames in order, the loop, stop and goto from frame actions,
// the display list kept right when going back, and sprites playing their own
// timelines.
#include "tests/flash/FlashTestUtil.h"
#include "tools/makeswf/DemoMovie.h"

#include <gtest/gtest.h>

using namespace flashtest;
using swfw::Matrix;
namespace demo = swfw::demo;

namespace {

// A movie whose shape at depth 1 stands at x = 100 * frame: the frame shown
// can be read off the display list.
// `labelAt3` names frame 3 "at3" when set.
Bytes Steps(int frames, std::vector<std::vector<Bytes>> actions = {}, bool labelAt3 = false) {
    std::vector<Bytes> tags = {RectShape(1, {200, 0, 0}, 0, 0, 50, 50)};
    for (int f = 0; f < frames; ++f) {
        // Tags pushed before a ShowFrame belong to the frame it closes, so the label, the move and
        // the actions of one pass all land in frame f. A movie of three frames or fewer gets no
        // label even when one is asked for.
        if (labelAt3 && f == 3) tags.push_back(swfw::FrameLabel("at3"));
        // Only frame 0 places the shape; later frames move that same object. Each translation is
        // absolute, 100 * f and not a step from the frame before, so frame 3 puts it at 300
        // however playback got there.
        tags.push_back(f == 0 ? Place(1, 1) : MoveTo(1, Matrix::Translate(100 * f, 0)));
        // `actions` may be shorter than the movie, and an empty entry writes no DoAction tag at
        // all, so cases list frames only up to the last one that acts.
        if (f < static_cast<int>(actions.size()) && !actions[f].empty()) tags.push_back(swfw::DoAction(actions[f]));
        tags.push_back(swfw::ShowFrame());
    }
    return MovieOf(tags);
}

// Reads the frame back from the drawing, not from the movie's counter: dx 200 gives step 2. An
// empty list gives -1, which no frame number equals, so a lost shape fails the comparison in Play.
int ShownStep(const flash::Movie& m) {
    auto list = m.DisplayList();
    return list.empty() ? -1 : static_cast<int>(list[0].matrix.dx() / 100);
}

// Records the frame before the first tick and after each one, so the result holds ticks + 1
// entries. It suits only movies made by Steps, since each tick also compares the shape's position
// with the frame number.
std::vector<int> Play(flash::Movie& m, int ticks) {
    std::vector<int> seen = {m.CurrentFrame()};
    for (int i = 0; i < ticks; ++i) {
        m.Advance();
        seen.push_back(m.CurrentFrame());
        EXPECT_EQ(ShownStep(m), m.CurrentFrame()) << "the display list matches the frame";
    }
    return seen;
}

TEST(Timeline, LoopsAtTheLastFrameUnlessTold) {
    auto m = Load(Steps(3));
    // The third tick leaves frame 2 for frame 0, and the shape must return from 200 to 0 with it.
    EXPECT_EQ(Play(*m, 5), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_FALSE(m->Static());

    auto once = Load(Steps(3));
    once->SetLoop(false);
    EXPECT_EQ(Play(*once, 4), (std::vector<int>{0, 1, 2, 2, 2}));
    EXPECT_FALSE(once->Playing());
    EXPECT_TRUE(once->Static());
    EXPECT_FALSE(once->Advance()) << "a stopped movie draws nothing new";
}

TEST(Timeline, FrameActions) {
    using swfw::ActGotoFrame, swfw::ActGotoLabel, swfw::ActStop, swfw::ActPlay, swfw::ActNextFrame,
        swfw::ActPreviousFrame;
    // `frames` starts with the frame shown right after loading, so it is one longer than `ticks`.
    // In "goto past the end", frame 0's action has already run by then: 65535 is held to frame 3
    // and the list starts at 3. In "goto then play", tick 1 enters frame 1 and jumps on to 3
    // within the same tick; ActPlay undoes the halt that a goto brings, so tick 2 wraps to 0 and
    // tick 3 jumps to 3 again.
    struct Case {
        const char* name;
        std::vector<std::vector<Bytes>> actions;  // per frame
        int ticks;
        std::vector<int> frames;
        bool playingAfter;
    } cases[] = {
        {"stop", {{}, {ActStop()}}, 3, {0, 1, 1, 1}, false},
        {"goto stops there", {{}, {}, {ActGotoFrame(0)}}, 4, {0, 1, 0, 0, 0}, false},
        {"goto then play", {{}, {ActGotoFrame(3), ActPlay()}}, 3, {0, 3, 0, 3}, true},
        {"goto label", {{}, {}, {ActGotoLabel("at3")}}, 3, {0, 1, 3, 3}, false},
        {"unknown label is ignored", {{}, {ActGotoLabel("nowhere")}}, 2, {0, 1, 2}, true},
        {"next frame", {{}, {ActNextFrame()}}, 2, {0, 2, 2}, false},
        {"previous frame", {{}, {}, {ActPreviousFrame()}}, 3, {0, 1, 1, 1}, false},
        {"goto past the end stops at the last", {{ActGotoFrame(65535)}}, 1, {3, 3}, false},
        {"stop in frame 0", {{ActStop()}}, 2, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets four frames with "at3" on the last, so the unknown label is looked up in
        // a movie that does have a label.
        auto m = Load(Steps(4, c.actions, true));
        EXPECT_EQ(Play(*m, c.ticks), c.frames);
        EXPECT_EQ(m->Playing(), c.playingAfter);
    }
}

TEST(Timeline, GoingBackRebuildsTheDisplayList) {
    // Frame 0: A at depth 1. Frame 1: B at depth 2. Frame 2: A removed.
    auto m = Load(MovieOf({RectShape(1, {1, 1, 1}, 0, 0, 10, 10), RectShape(2, {2, 2, 2}, 0, 0, 10, 10), Place(1, 1),
                           swfw::ShowFrame(), Place(2, 2), swfw::ShowFrame(), swfw::RemoveObject2(1),
                           swfw::ShowFrame()}));
    // Captures the movie by reference and reads its list afresh on each call, giving (depth,
    // character) pairs.
    auto depths = [&] {
        std::vector<std::pair<int, int>> out;
        for (const auto& i : m->DisplayList()) out.emplace_back(i.depth, i.character);
        return out;
    };
    using V = std::vector<std::pair<int, int>>;
    EXPECT_EQ(depths(), (V{{1, 1}}));
    // The jump passes over frame 1, yet the shape placed there must appear: skipped frames still
    // count towards the list.
    m->GotoFrame(2);
    EXPECT_EQ(depths(), (V{{2, 2}}));
    // Frame 1 has no tag that places A again, so A can return only if the list is worked out from
    // the earlier frames.
    m->GotoFrame(1);
    EXPECT_EQ(depths(), (V{{1, 1}, {2, 2}}));
    m->GotoFrame(0);
    EXPECT_EQ(depths(), (V{{1, 1}}));
    m->GotoFrame(-5);
    EXPECT_EQ(m->CurrentFrame(), 0);
}

TEST(Timeline, AdvanceTellsWhetherTheDrawingChanged) {
    // Frames: place; nothing; move; the same move again; remove.
    auto m = Load(MovieOf({RectShape(1, {1, 1, 1}, 0, 0, 10, 10), Place(1, 1), swfw::ShowFrame(), swfw::ShowFrame(),
                           MoveTo(1, Matrix::Translate(5, 0)), swfw::ShowFrame(), MoveTo(1, Matrix::Translate(5, 0)),
                           swfw::ShowFrame(), swfw::RemoveObject2(1), swfw::ShowFrame()}));
    std::vector<bool> changed;
    // Loading already shows frame 0, so the first tick enters the empty frame 1 and reports false.
    // Moving to the matrix the shape already has, in frame 3, counts as no change either.
    for (int i = 0; i < 5; ++i) changed.push_back(m->Advance());
    // The last tick loops to frame 0, which places the shape again.
    EXPECT_EQ(changed, (std::vector<bool>{false, true, false, true, true}));
}

TEST(Timeline, ChangesAreTracedToTheirDepthOnTheRoot) {
    // Depth 3 holds a still shape, depth 5 a sprite moving its shape, depth 7
    // a shape that moves from frame 2 of the root on.
    auto sprite = swfw::DefineSprite(9, 2, {Place(1, 1), swfw::ShowFrame(), MoveTo(1, Matrix::Translate(5, 0)),
                                            swfw::ShowFrame()});
    auto m = Load(MovieOf({RectShape(1, {1, 1, 1}, 0, 0, 10, 10), sprite, Place(1, 3), Place(9, 5), Place(1, 7),
                           swfw::ShowFrame(), swfw::ShowFrame(), MoveTo(7, Matrix::Translate(9, 9)),
                           swfw::ShowFrame(), swfw::RemoveObject2(3), swfw::ShowFrame()}));
    std::vector<int> from;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(m->Advance());
        // The lowest changed depth wins. The sprite changes on every tick, giving 5 even when
        // depth 7 moves too in frame 2; removing depth 3 and putting it back bring the value down
        // to 3.
        from.push_back(m->ChangedFrom());
    }
    // Root frames 1, 2, 3, then back to 0 (which puts depth 3 back).
    EXPECT_EQ(from, (std::vector<int>{5, 5, 3, 3}));
}

TEST(Timeline, SingleFrameMovieIsStatic) {
    auto m = Load(MovieOf({RectShape(1, {1, 1, 1}, 0, 0, 10, 10), Place(1, 1), swfw::ShowFrame()}));
    EXPECT_TRUE(m->Static());
    EXPECT_FALSE(m->Advance());
}

TEST(Timeline, SpritePlaysItsOwnTimeline) {
    // A three-frame sprite moving its shape, on a one-frame root.
    auto sprite = swfw::DefineSprite(
        2, 3, {Place(1, 1), swfw::ShowFrame(), MoveTo(1, Matrix::Translate(100, 0)), swfw::ShowFrame(),
               MoveTo(1, Matrix::Translate(200, 0)), swfw::ShowFrame()});
    auto fresh = Load(MovieOf({RectShape(1, {1, 1, 1}, 0, 0, 10, 10), sprite, Place(2, 1), swfw::ShowFrame()}));
    std::vector<int> seen;
    std::vector<bool> changed;
    for (int i = 0; i < 5; ++i) {
        // Read before advancing, so the first entry is the sprite's state after loading. The third
        // tick wraps it from frame 2 to 0, which moves the shape back and so counts as a change.
        seen.push_back(fresh->DisplayList().at(0).spriteFrame);
        changed.push_back(fresh->Advance());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(changed, (std::vector<bool>{true, true, true, true, true}));
    EXPECT_EQ(fresh->CurrentFrame(), 0);
    EXPECT_FALSE(fresh->Static()) << "the root has one frame, but its sprite moves";
}

TEST(Timeline, SpriteStopsByItsOwnActionAndKeepsPlayingWhenTheRootStops) {
    auto sprite = swfw::DefineSprite(2, 3, {Place(1, 1), swfw::ShowFrame(), MoveTo(1, Matrix::Translate(100, 0)),
                                            swfw::ShowFrame(), swfw::DoAction({swfw::ActStop()}),
                                            MoveTo(1, Matrix::Translate(200, 0)), swfw::ShowFrame()});
    auto m = Load(MovieOf({RectShape(1, {1, 1, 1}, 0, 0, 10, 10), sprite, Place(2, 1), swfw::ShowFrame(),
                           swfw::ShowFrame()}));
    // Halts the root alone; the two ticks below still carry the sprite to its frame 2, where its
    // own stop runs. Static needs both to be at rest.
    m->Stop();
    m->Advance();
    m->Advance();
    EXPECT_EQ(m->CurrentFrame(), 0);
    auto item = m->DisplayList().at(0);
    EXPECT_EQ(item.spriteFrame, 2);
    EXPECT_FALSE(item.spritePlaying);
    EXPECT_TRUE(m->Static());
    EXPECT_FALSE(m->Advance());
}

TEST(Timeline, DemoSpriteRunsIndependentlyOfTheRoot) {
    auto bytes = swfw::DemoMovie();
    auto m = Load(bytes);
    ASSERT_EQ(m->FrameCount(), demo::kRootFrames);
    // Looks the sprite up by character, whatever its depth; -1 means it is not on the stage.
    auto spinner = [&] {
        for (const auto& i : m->DisplayList())
            if (i.character == demo::kSpinner) return i.spriteFrame;
        return -1;
    };
    // The next check on the root's frame holds only while the root has more frames than the
    // spinner; otherwise the root would have wrapped by now.
    for (int i = 0; i < demo::kSpinnerFrames; ++i) EXPECT_TRUE(m->Advance());
    EXPECT_EQ(m->CurrentFrame(), demo::kSpinnerFrames);
    EXPECT_EQ(spinner(), 0) << "the sprite looped on its own";
    // Brings the total to kRootFrames ticks, one full round of the root. Looping runs frame 0
    // again, but the sprite already on the stage must carry on, not restart, hence the remainder
    // expected below.
    for (int i = demo::kSpinnerFrames; i < demo::kRootFrames; ++i) m->Advance();
    EXPECT_EQ(m->CurrentFrame(), 0) << "the root looped";
    EXPECT_EQ(spinner(), demo::kRootFrames % demo::kSpinnerFrames) << "and the sprite kept its own place";
    EXPECT_DOUBLE_EQ(m->Header().frameRate, demo::kRate);
}

}  // namespace
