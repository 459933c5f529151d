// The screens of the main window as a state machine: the start state, every
// move between screens, the end-of-clip watch and Back, driven by real clicks
// on the places where the layout put the zones.
#include "tests/viewer/ViewerFixture.h"

namespace {

// Drives the main window from screen to screen with mouse input and a fake media service. The
// current screen is derived only from which controls are visible, and a second helper checks that
// clipMode, isKorean and the enabled buttons agree with it. A typical test clicks a zone, takes
// the newest State record of the fake, sets its position and calls Tick, so that the form looks at
// the position and may leave the clip screen. Back changes the screen but leaves the clip open;
// the next clip start closes it.
enum class Screen { Language, KoreanMenu, EnglishMenu, Clip, Broken };

// The picture and the five zones of one language, which are shown and hidden together. A zone
// added to a menu belongs here too, or Showing() will not notice when it is left behind.
std::vector<TImage*> MenuSet(bool korean) {
    if (korean)
        return {Form1->SelectImage, Form1->title, Form1->womanImage, Form1->manImage, Form1->childbabyImage,
                Form1->childbabyImage1};
    return {Form1->SelectImage_eng, Form1->title_eng, Form1->womanImage_eng, Form1->manImage_eng,
            Form1->childbabyImage_eng, Form1->childbabyImage1_eng};
}

// Which screen shows, after checking that each set is shown or hidden whole.
Screen Showing() {
    // True when every control in the set has the given visibility. A set that is partly shown
    // fails for both values, which is how Showing() tells a mixed set from a hidden one.
    auto all = [](std::vector<TImage*> set, bool visible) {
        for (TImage* c : set)
            if (c->Visible() != visible) return false;
        return true;
    };
    const std::vector<TImage*> startSet = {Form1->start, Form1->b_korean, Form1->b_english};
    const bool startShown = all(startSet, true), startHidden = all(startSet, false);
    const bool korShown = all(MenuSet(true), true), korHidden = all(MenuSet(true), false);
    const bool engShown = all(MenuSet(false), true), engHidden = all(MenuSet(false), false);
    if (!(startShown || startHidden) || !(korShown || korHidden) || !(engShown || engHidden)) return Screen::Broken;
    // Each screen needs its own set shown and everything else hidden. Two sets at once, such as
    // the start picture together with a menu, match none of the four lines and count as Broken.
    if (startShown && korHidden && engHidden && !Form1->ShowPanel->Visible()) return Screen::Language;
    if (startHidden && korShown && engHidden && !Form1->ShowPanel->Visible()) return Screen::KoreanMenu;
    if (startHidden && korHidden && engShown && !Form1->ShowPanel->Visible()) return Screen::EnglishMenu;
    if (startHidden && korHidden && engHidden && Form1->ShowPanel->Visible()) return Screen::Clip;
    return Screen::Broken;
}

// The four facts that hold on every screen.
void ExpectFacts() {
    const Screen s = Showing();
    // Leaves the helper at once, since the facts below mean nothing on a broken screen.
    ASSERT_NE(s, Screen::Broken);
    // An equality of two conditions, so it fails both for a mode left over on a menu and for a
    // clip screen without a mode.
    EXPECT_EQ(Form1->clipMode != 0, s == Screen::Clip);
    EXPECT_EQ(!Form1->back->Enabled(), s == Screen::Language);
    // Checked on the menus only: on the language screen isKorean may still hold the last choice.
    if (s == Screen::KoreanMenu) {
        EXPECT_TRUE(Form1->isKorean);
    }
    if (s == Screen::EnglishMenu) {
        EXPECT_FALSE(Form1->isKorean);
    }
    // Modes 1 and 2 are the main clips and fix the language. Modes 3 to 6 occur in both languages
    // and say nothing about it.
    if (Form1->clipMode == 1) {
        EXPECT_TRUE(Form1->isKorean);
    }
    if (Form1->clipMode == 2) {
        EXPECT_FALSE(Form1->isKorean);
    }
    for (TControl* c : std::vector<TControl*>{Form1->MainImage, Form1->control, Form1->back, Form1->close,
                                               Form1->ShockwaveFlash1})
        EXPECT_TRUE(c->Visible()) << c->Name();
    EXPECT_TRUE(Form1->close->Enabled());
    // The player is only a means to play; the picture appears on ShowPanel.
    EXPECT_FALSE(Form1->MediaPlayer1->Visible());
}

TEST_F(ViewerTest, TheWindowStartsOnTheLanguageScreen) {
    EXPECT_EQ(Showing(), Screen::Language);
    EXPECT_EQ(Form1->clipMode, 0);
    EXPECT_TRUE(Form1->isKorean);
    // The designed window leaves the menu zones visible and Back enabled; the
    // start state does not.
    EXPECT_FALSE(Form1->title->Visible());
    // Back has nowhere to lead from the first screen.
    EXPECT_FALSE(Form1->back->Enabled());
    EXPECT_EQ(Form1->mediaDir, ExtractFileDir(ExecutablePath()));
    EXPECT_EQ(Form1->ShockwaveFlash1->Movie(), ToWide(Form1->mediaDir + "/main.swf"));
    EXPECT_EQ(Form1->Caption(), "Velmora Ostrevin ");
    EXPECT_TRUE(service.opened.empty()) << "nothing opens before a choice";
    ExpectFacts();
}

TEST_F(ViewerTest, ALanguageChoicePlaysItsMainClipThenItsMenuAtTheEndPosition) {
    // The end is the exact position at which the watch brings up the menu, different for each
    // language's main clip.
    const struct {
        bool korean;
        const char* clip;
        int mode;
        std::uint32_t end;
        Screen menu;
    } cases[] = {
        {true, "/main.avi", 1, 494, Screen::KoreanMenu},
        {false, "/main_eng.avi", 2, 153, Screen::EnglishMenu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        // The second case starts on the Korean menu where the first one ended, one Back away from
        // the language screen.
        if (Showing() != Screen::Language) {
            Click(Form1->back);
        }
        ASSERT_EQ(Showing(), Screen::Language);
        Click(c.korean ? Form1->b_korean : Form1->b_english);
        EXPECT_EQ(Showing(), Screen::Clip);
        EXPECT_EQ(Form1->clipMode, c.mode);
        EXPECT_EQ(Form1->isKorean, c.korean);
        ASSERT_FALSE(service.opened.empty());
        EXPECT_EQ(service.opened.back(), Media(c.clip));
        // The record of the device opened last. It stays the same clip through the ticks below, so
        // its position can be set directly.
        FakeMediaService::State* s = service.Last();
        EXPECT_TRUE(s->playing);
        EXPECT_EQ(s->window, Form1->ShowPanel->Handle()) << "the picture goes to the panel";
        ExpectFacts();
        // One below, one above and at the end position.
        for (std::uint32_t pos : {c.end - 1, c.end + 1}) {
            s->position = pos;
            // The watch compares for equality: with an end of 494, neither 493 nor 495 ends the
            // clip.
            Tick();
            EXPECT_EQ(Showing(), Screen::Clip) << pos;
        }
        s->position = c.end;
        Tick();
        EXPECT_EQ(Showing(), c.menu);
        EXPECT_TRUE(s->open) << "the clip stays open at its end";
        ExpectFacts();
    }
}

TEST_F(ViewerTest, EachMenuZonePlaysItsCategoryClipAndTheMenuReturnsAtItsEnd) {
    struct Case {
        bool korean;
        // A pointer to member names the zone without a form; Form1->*c.zone picks the control when
        // it is clicked.
        TImage* TForm1::*zone;
        int mode;
        const char* clip;
        std::uint32_t end;
    };
    const Case cases[] = {
        {true, &TForm1::manImage, 3, "/man.avi", 849},
        {true, &TForm1::womanImage, 4, "/woman.avi", 849},
        {true, &TForm1::childbabyImage, 5, "/baby_child.avi", 849},
        {true, &TForm1::childbabyImage1, 5, "/baby_child.avi", 849},
        {true, &TForm1::title, 6, "/all.avi", 1485},
        {false, &TForm1::manImage_eng, 3, "/man_eng.avi", 592},
        {false, &TForm1::womanImage_eng, 4, "/woman_eng.avi", 592},
        {false, &TForm1::childbabyImage_eng, 5, "/baby_child_eng.avi", 592},
        {false, &TForm1::childbabyImage1_eng, 5, "/baby_child_eng.avi", 592},
        {false, &TForm1::title_eng, 6, "/all_eng.avi", 1228},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        // To the chosen language's menu: choose it and let its main clip end.
        for (int i = 0; i < 2 && Showing() != Screen::Language; ++i) Click(Form1->back);
        Click(c.korean ? Form1->b_korean : Form1->b_english);
        // Back leaves the main clip for its menu without waiting for the end position. That clip
        // is therefore still open when the zone is clicked, as the check of mainClip needs.
        Click(Form1->back);
        const Screen menu = c.korean ? Screen::KoreanMenu : Screen::EnglishMenu;
        ASSERT_EQ(Showing(), menu);
        FakeMediaService::State* mainClip = service.Last();

        Click(Form1->*c.zone);
        EXPECT_EQ(Showing(), Screen::Clip);
        EXPECT_EQ(Form1->clipMode, c.mode);
        EXPECT_EQ(service.opened.back(), Media(c.clip));
        // Opening a new clip is what closes the old one; reaching the menu did not.
        EXPECT_FALSE(mainClip->open) << "the clip left by Back is closed by the next clip start";
        ExpectFacts();
        FakeMediaService::State* s = service.Last();
        // The other language's end position changes nothing.
        const std::uint32_t other = c.korean ? (c.mode == 6 ? 1228 : 592) : (c.mode == 6 ? 1485 : 849);
        for (std::uint32_t pos : {c.end - 1, c.end + 1, other}) {
            s->position = pos;
            Tick();
            EXPECT_EQ(Showing(), Screen::Clip) << pos;
        }
        s->position = c.end;
        Tick();
        EXPECT_EQ(Showing(), menu);
        ExpectFacts();
    }
}

TEST_F(ViewerTest, TheWatchAsksNoPositionWhileNoClipScreenShows) {
    Click(Form1->b_korean);
    FakeMediaService::State* s = service.Last();
    Click(Form1->back);  // the clip plays on unseen
    ASSERT_EQ(Showing(), Screen::KoreanMenu);
    // Counted after Back, so that queries made while the clip screen was up do not matter.
    const int before = s->positionQueries;
    // The end position of the Korean main clip, which would bring up the menu if the watch were
    // looking.
    s->position = 494;
    // Real time passes here instead of a Tick, so the form's own timer has the chance to ask.
    QTest::qWait(350);
    EXPECT_EQ(s->positionQueries, before);
    EXPECT_EQ(Showing(), Screen::KoreanMenu) << "the end of a clip left by Back changes nothing";
    EXPECT_TRUE(s->playing);
}

TEST_F(ViewerTest, BackStepsBackOneScreenWhileTheClipPlaysOn) {
    // The window starts on the language screen, where the button is disabled.
    Click(Form1->back);
    EXPECT_EQ(Showing(), Screen::Language) << "a disabled Back takes no click";
    EXPECT_TRUE(service.opened.empty());

    Click(Form1->b_english);
    FakeMediaService::State* s = service.Last();
    Click(Form1->back);
    EXPECT_EQ(Showing(), Screen::EnglishMenu);
    EXPECT_TRUE(s->playing);
    EXPECT_TRUE(s->open);
    ExpectFacts();
    Click(Form1->back);
    EXPECT_EQ(Showing(), Screen::Language);
    // Two steps back and the clip has not been closed: Back never stops the sound.
    EXPECT_TRUE(s->open) << "the clip is still heard on the language screen";
    ExpectFacts();

    // The next language choice closes it before opening its own clip.
    Click(Form1->b_korean);
    EXPECT_FALSE(s->open);
    // Exactly one device: the English clip was closed and the Korean one opened.
    EXPECT_EQ(service.OpenDevices(), 1);
    EXPECT_EQ(service.opened.back(), Media("/main.avi"));
    EXPECT_TRUE(Form1->isKorean);
}

TEST_F(ViewerTest, ADoubleClickOnBackTakesTwoStepsFromAClipAndOneFromAMenu) {
    Click(Form1->b_korean);
    // Both presses count here: the first leads from the clip to the menu, the second from the menu
    // to the language screen.
    DoubleClick(Form1->back);
    EXPECT_EQ(Showing(), Screen::Language);
    ExpectFacts();

    // Waits out the double-click time, so that the next click is not paired with the one before
    // it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    Click(Form1->b_korean);
    Click(Form1->back);
    ASSERT_EQ(Showing(), Screen::KoreanMenu);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // From a menu the first press already reaches the language screen and disables Back, so the
    // second has nothing left to do.
    DoubleClick(Form1->back);
    EXPECT_EQ(Showing(), Screen::Language);
    EXPECT_FALSE(Form1->back->Enabled());
}

TEST_F(ViewerTest, ADoubleClickOnAZoneStartsItsClipOnce) {
    DoubleClick(Form1->b_korean);
    // The first press hides the zone and shows the clip screen, so the second must not open the
    // clip again.
    EXPECT_EQ(service.opened.size(), 1u);
    Click(Form1->back);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    DoubleClick(Form1->manImage);
    // The list runs on through the test: the main clip and then man.avi, each once.
    EXPECT_EQ(service.opened.size(), 2u);
    EXPECT_EQ(Form1->clipMode, 3);
}

TEST_F(ViewerTest, AFailedOpenLeavesTheClipScreenWithAnEmptyPanelAndBackLeadsToTheMenu) {
    // The fake looks a failure up by the full path, so the key needs the media folder as well.
    service.failures[Media("/main.avi")] = media::kFileNotFound;
    service.failures[Media("/woman.avi")] = media::kFileNotFound;
    Click(Form1->b_korean);
    ASSERT_EQ(boxes.size(), 1u);
    // The text of the service without a period, ended by the error box rule.
    EXPECT_EQ(boxes[0].text, "The clip file cannot be found.");
    EXPECT_EQ(boxes[0].caption, Application->Title());
    // The screen changes although the open fails, and clipMode keeps the mode of the clip that was
    // asked for. Back must therefore be enabled, as it is the way out.
    EXPECT_EQ(Showing(), Screen::Clip);
    EXPECT_EQ(Form1->clipMode, 1);
    EXPECT_TRUE(Form1->back->Enabled());
    EXPECT_FALSE(Form1->MediaPlayer1->DeviceOpen());
    EXPECT_EQ(Form1->MediaPlayer1->FileName(), Media("/main.avi"));
    // With no device the position is no frame number, so it cannot equal an end position.
    Tick();
    Tick();
    EXPECT_EQ(Showing(), Screen::Clip) << "no clip open: the watch never ends the screen";

    Click(Form1->back);
    EXPECT_EQ(Showing(), Screen::KoreanMenu);

    // A category clip that fails after one left by Back: nothing plays on.
    Click(Form1->manImage);
    // This clip opens normally and stays open after Back, which sets up the failing open that
    // follows.
    FakeMediaService::State* man = service.Last();
    Click(Form1->back);
    Click(Form1->womanImage);
    EXPECT_EQ(boxes.size(), 2u);
    // The old clip is closed before the new open fails, so nothing is left to be heard.
    EXPECT_FALSE(man->open);
    EXPECT_EQ(service.OpenDevices(), 0);
    EXPECT_EQ(Form1->clipMode, 4);
    Click(Form1->back);
    EXPECT_EQ(Showing(), Screen::KoreanMenu);
    ExpectFacts();
}

TEST_F(ViewerTest, WhileThePanelShowsOnlyBackAndCloseReactInTheZoneArea) {
    Click(Form1->b_korean);
    // The main clip has been opened by now; only a further open would change the count.
    const std::size_t opens = service.opened.size();
    // The Korean zones lie under the panel now; clicks on their places reach
    // nothing.
    Click(Form1->manImage);
    Click(Form1->b_english);
    EXPECT_EQ(service.opened.size(), opens);
    EXPECT_EQ(Form1->clipMode, 1);
}

TEST_F(ViewerTest, AClickWhereTwoLanguagesZonesOverlapReachesTheShownOne) {
    Click(Form1->b_korean);
    Click(Form1->back);
    // womanImage and womanImage_eng overlap; the English one is hidden.
    const QPoint p(Form1->womanImage_eng->Left() + 2, Form1->womanImage->Top() + 2);
    ASSERT_TRUE(Form1->womanImage_eng->ContainsPoint(p.x(), p.y()));
    ASSERT_TRUE(Form1->womanImage->ContainsPoint(p.x(), p.y()));
    mouse::Click(Form1->Window(), p);
    // Only the visible zone may take the click; "/woman_eng.avi" here would mean that the hidden
    // one had.
    EXPECT_EQ(service.opened.back(), Media("/woman.avi"));
}

// The cursor the window shows, not only the one the form asked for.
Qt::CursorShape ShownCursor() {
    // Lets pending events run first, so that a cursor change still on its way is counted.
    QApplication::processEvents();
    return Form1->Window()->windowHandle()->cursor().shape();
}

TEST_F(ViewerTest, TheHandShowsOverTheMenuThatComesUpUnderAPointerAtRest) {
    // The English zone and the English menu's first zone overlap: the user
    // clicks there and leaves the mouse still until the menu comes.
    const QRect choice(Form1->b_english->Left(), Form1->b_english->Top(), Form1->b_english->Width(),
                       Form1->b_english->Height());
    const QRect entry(Form1->title_eng->Left(), Form1->title_eng->Top(), Form1->title_eng->Width(),
                      Form1->title_eng->Height());
    ASSERT_TRUE(choice.intersects(entry));
    // The centre of the common area lies in both zones, so one resting point serves for the choice
    // and for the menu that follows.
    const QPoint rest = (choice & entry).center();
    mouse::Move(Form1->Window(), rest);
    EXPECT_EQ(ShownCursor(), Qt::PointingHandCursor);
    mouse::Click(Form1->Window(), rest);
    ASSERT_EQ(Showing(), Screen::Clip);
    // The pointer has not moved; the cursor changes because the control under it did.
    EXPECT_EQ(ShownCursor(), Qt::ArrowCursor) << "over the panel";
    service.Last()->position = 153;
    // No mouse event comes between the click and the next cursor check, so the change of screen
    // alone must bring the hand back.
    Tick();
    ASSERT_EQ(Showing(), Screen::EnglishMenu);
    EXPECT_EQ(ShownCursor(), Qt::PointingHandCursor) << "the menu's zone under the pointer";
    mouse::Move(Form1->Window(), Centre(Form1->back));
    EXPECT_EQ(ShownCursor(), Qt::PointingHandCursor) << "over Back";
    // The picture is 484 high, so its centre is 242 below its top and this point 42 below. The
    // topmost zone, title_eng, begins 393 below the top at 1283 by 988, which leaves the point
    // over bare picture.
    mouse::Move(Form1->Window(), Centre(Form1->SelectImage_eng) - QPoint(0, 200));
    EXPECT_EQ(ShownCursor(), Qt::ArrowCursor) << "over the menu picture";

    // A zone's clip starts and the pointer goes straight to Back; Back leads
    // to the menu under a pointer that stays on Back, and on to the language
    // screen, where Back is disabled.
    Click(Form1->manImage_eng);
    ASSERT_EQ(Showing(), Screen::Clip);
    mouse::Move(Form1->Window(), Centre(Form1->back));
    EXPECT_EQ(ShownCursor(), Qt::PointingHandCursor) << "Back while the clip plays";
    // The click lands where the pointer already rests, and the hand must stay through the change
    // of screen.
    Click(Form1->back);
    EXPECT_EQ(ShownCursor(), Qt::PointingHandCursor) << "Back on the menu";
    Click(Form1->back);
    ASSERT_EQ(Showing(), Screen::Language);
    // Back is still under the pointer and still visible; being disabled is enough to take the hand
    // away.
    EXPECT_EQ(ShownCursor(), Qt::ArrowCursor) << "a disabled Back";
    mouse::Move(Form1->Window(), Centre(Form1->close));
    EXPECT_EQ(ShownCursor(), Qt::PointingHandCursor) << "Close";
}

}  // namespace
