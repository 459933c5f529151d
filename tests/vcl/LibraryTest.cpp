// The application object's rules, text and path helpers, the timer and the
// media player over a media service that the test steers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "tests/support/FakeMediaService.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/MPlayer.h"
#include "vcl/TestHooks.h"

using namespace vcl;

namespace {

// Checks the library parts around the form: the error box, the default title, path and text
// helpers, a font's height, the timer and the media player. The pure helpers are checked with
// tables of input and expected output, while the box and the timer need a running event loop. The
// media player tests share a fixture that installs a fake service before building a form with a
// panel and a player, and removes it only after the form is gone. They steer the fake through its
// failures, its videoless files and the position of a device, then read the result from its State
// records.
TEST(ErrorBox, APeriodFollowsAMessageWhoseLastCharacterSortsAfterIt) {
    // The last character is compared with the period, 0x2E. A colon is 0x3A and gets one, a hyphen
    // is 0x2D and does not; a period itself and an empty message stay as they are.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"Resource TForm1 not found", "Resource TForm1 not found."},
        {"Error 42", "Error 42."},
        {"Is it:", "Is it:."},
        {"Why?", "Why?."},
        {"[x]", "[x]."},
        {"Done.", "Done."},
        {"Trailing blank ", "Trailing blank "},
        {"Line\n", "Line\n"},
        {"Stop!", "Stop!"},
        {"(see above)", "(see above)"},
        {"'quoted'", "'quoted'"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"100%", "100%"},
        {"파일", "파일."},  // a multi-byte character counts as one, after the period
    };
    for (const auto& c : cases) EXPECT_EQ(TApplication::ErrorBoxText(c.message), c.shown) << c.message;
}

// The product's own box: the test finds it while it waits for the user and
// presses its one button.
TEST(ErrorBox, IsAModalMessageBoxWithTheHintsOfADialog) {
    // The box may be gone once ShowException returns, so its properties are copied while it is on
    // the screen.
    struct Seen {
        bool found = false;
        Qt::WindowFlags flags;
        Qt::WindowModality modality = Qt::NonModal;
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
    } seen;
    QTimer poll;
    // Runs inside the event loop of the box, because the test itself is held in ShowException
    // until the box closes.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Until the box is up the tick does nothing and the next one, 10 ms later, tries again.
        if (!box || !box->isVisible()) return;
        // Stopped before the click, so that no further tick handles the same box.
        poll.stop();
        seen = {true, box->windowFlags(), box->windowModality(), box->windowTitle(), box->text(), box->icon(),
                static_cast<int>(box->buttons().size())};
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    // If the poll never recognises the box, this closes whatever modal window is up. The test then
    // fails on seen.found and does not hang. The lambda captures nothing, so it may fire after the
    // test has ended.
    QTimer::singleShot(5000, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    Application->ShowException(Exception("The clip is broken"));
    ASSERT_TRUE(seen.found);
    // The mask strips the hints and leaves the window type, which must be a dialog and no other
    // kind of window.
    EXPECT_EQ(seen.flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(seen.flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(seen.flags & Qt::WindowTitleHint);
    // Without the customising hint the window manager picks the buttons.
    EXPECT_TRUE(seen.flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(seen.flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(seen.flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.caption.toStdString(), Application->Title());
    // The message ends in a letter, so the rule for the period applies here too.
    EXPECT_EQ(seen.text, "The clip is broken.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, 1);
}

// Only the last part of the path counts. A name all in capitals keeps its first letter and has the
// rest lowered, beyond ASCII too; a name with any small letter keeps its case. A name that begins
// with a period leaves nothing.
TEST(Application, TheDefaultTitleIsTheExecutableNameCutAtItsFirstPeriod) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/opt/viewer/SHOWCASE.EXE", "Showcase"},
        {"/opt/viewer/Show.Demo.exe", "Show"},
        {"/usr/local/bin/ostrevin", "ostrevin"},
        {"/usr/local/bin/Ostrevin.bin", "Ostrevin"},
        {"VIEWER", "Viewer"},
        {"/x/ÉCOLE", "École"},
        {"/x/.hidden", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TApplication::DefaultTitle(c.path), c.title) << c.path;
}

// The separator before the last part is dropped, except where it is the root itself. A path
// without a separator has no folder and gives an empty string.
TEST(Paths, TheFolderOfAPathKeepsTheRootAndNothingElseOfItsSeparator) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/usr/lib/ostrevin/ostrevin", "/usr/lib/ostrevin"},
        {"/ostrevin", "/"},
        {"ostrevin", ""},
        {"/media/한국/viewer", "/media/한국"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractFileDir(c.path), c.folder) << c.path;
}

TEST(Paths, TheExecutablePathIsReadWhole) {
    const std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // The test binary must have "vcl_tests" in its path, so renaming it means changing this line.
    EXPECT_NE(path.find("vcl_tests"), std::string::npos);
}

TEST(Text, WideStringsRoundTripAndMalformedBytesBecomeReplacementCharacters) {
    EXPECT_EQ(ToWide("/media/한국/main.swf"), u"/media/한국/main.swf");
    EXPECT_EQ(FromWide(u"/media/한국/main.swf"), "/media/한국/main.swf");
    // The literal is split because "\xFFb" would read the b as another hex digit. The lone byte
    // 0xFF is not valid UTF-8 and becomes one U+FFFD, while its neighbours survive.
    EXPECT_EQ(ToWide("a\xFF" "b"), u"a\uFFFDb");
    // Four UTF-8 bytes become one character beyond the 16-bit range, held as two UTF-16 units.
    EXPECT_EQ(ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(Fonts, TheFormFontHasTheDesignedTextHeightOnAStandardDesktop) {
    // "MS Sans Serif" at a character height of 11 pixels: what fontconfig
    // gives for it must measure 13, or the designed window would scale.
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    EXPECT_EQ(QFontMetrics(font).height(), 13);
}

TEST(Timer, ItTicksOnTheUiThreadOnceItHasAHandler) {
    TTimer timer(nullptr);
    // An interval alone does not arm the timer; it needs a handler as well and must be enabled.
    timer.SetInterval(20);
    EXPECT_FALSE(timer.Armed()) << "no handler yet";
    int ticks = 0;
    timer.SetOnTimer([&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        ++ticks;
    });
    EXPECT_TRUE(timer.Armed());
    // The wait runs the event loop in which the ticks arrive. Two of them show that the timer
    // repeats.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 2000));
    EXPECT_GE(ticks, 2);
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Armed());
}

TEST(Timer, ArmingWithoutASystemTimerFails) {
    // The switch outlives this timer, so it is set back at the end; otherwise later tests could
    // not arm theirs.
    vcl::testing::SetTimersFail(true);
    TTimer timer(nullptr);
    try {
        timer.SetOnTimer([](TObject*) {});
        // Records the failure without leaving the test, so the switch is still reset.
        ADD_FAILURE() << "no exception";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), "Not enough timers available");
    }
    vcl::testing::SetTimersFail(false);
}

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TMediaPlayer::SetMediaService(&service);
        form = std::make_unique<TForm>(Application);
        display = new TPanel(form.get());
        display->SetParent(form.get());
        player = new TMediaPlayer(form.get());
        player->SetParent(form.get());
        player->SetDisplay(display);
    }
    void TearDown() override {
        // The form goes first, so that the player can close its device while the service is still
        // installed. After a test that has already freed the form this does nothing.
        form.reset();
        TMediaPlayer::SetMediaService(nullptr);
    }
    // Turns the outcome of an open into text that can be compared: the exception's message or
    // "(opened)". Any other type of exception passes through and fails the test.
    std::string OpenError(const std::string& name) {
        player->SetFileName(name);
        try {
            player->Open();
        } catch (const EMCIDeviceError& e) {
            return e.Message();
        }
        return "(opened)";
    }
    // Declared before the form and so destroyed after it.
    FakeMediaService service;
    std::unique_ptr<TForm> form;
    TPanel* display = nullptr;
    TMediaPlayer* player = nullptr;
};

TEST_F(MediaPlayerTest, ItsDefaultsAreThoseTheViewerRelies) {
    EXPECT_TRUE(player->AutoRewind());
    EXPECT_FALSE(player->AutoOpen());
    EXPECT_EQ(player->DeviceType(), dtAutoSelect);
    EXPECT_FALSE(player->DeviceOpen());
}

TEST_F(MediaPlayerTest, AFailedOpenRaisesTheServiceTextAndLeavesNothingOpen) {
    ASSERT_EQ(OpenError("/m/first.avi"), "(opened)");
    service.failures["/m/missing.avi"] = media::kFileNotFound;
    // A code for which there is no text, to reach the general message.
    service.failures["/m/odd.avi"] = 9999;
    EXPECT_EQ(OpenError("/m/missing.avi"), "The clip file cannot be found");
    EXPECT_FALSE(player->DeviceOpen());
    // The old clip is closed before the new one is tried, so a failed open leaves no device at all
    // and not the previous one.
    EXPECT_EQ(service.OpenDevices(), 0) << "the clip open before was closed first";
    EXPECT_EQ(OpenError("/m/odd.avi"), "Unknown error code");
    EXPECT_EQ(player->FileName(), "/m/odd.avi");
}

TEST_F(MediaPlayerTest, OpenClosesTheOpenDeviceAndHandsTheDisplayWindowToAVideo) {
    OpenError("/m/a.avi");
    // The record stays readable after its device is closed, which the check of first->open further
    // down relies on.
    FakeMediaService::State* first = service.Last();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->window, display->Handle());
    EXPECT_NE(first->window, nullptr);
    // Marks the file as sound only; the player must then hand over no window, although it has a
    // display.
    service.videoless["/m/sound.avi"] = true;
    OpenError("/m/sound.avi");
    EXPECT_FALSE(first->open);
    EXPECT_EQ(service.Last()->window, nullptr) << "a device without video gets no window";
    EXPECT_EQ(service.OpenDevices(), 1);
}

TEST_F(MediaPlayerTest, PlayNeedsADeviceAndRewindsOnlyAtTheEnd) {
    try {
        player->Play();
        ADD_FAILURE() << "no exception";
    } catch (const EMCIDeviceError& e) {
        EXPECT_EQ(e.Message(), "No MCI device open");
    }
    OpenError("/m/a.avi");
    FakeMediaService::State* s = service.Last();
    // Short of the end, Play goes on from where the clip stands and does not seek.
    s->position = 40;
    player->Play();
    EXPECT_EQ(s->seeks, 0);
    EXPECT_EQ(s->plays, 1);
    // At the end, Play first seeks to 0 and then plays: one seek in all, but two plays.
    s->position = s->length;
    player->Play();
    EXPECT_EQ(s->seeks, 1);
    EXPECT_EQ(s->position, 0u);
    EXPECT_EQ(s->plays, 2);
}

TEST_F(MediaPlayerTest, WithNoDeviceOpenThePositionIsNoFrameNumber) {
    EXPECT_EQ(player->Position(), media::kNoPosition);
    service.failures["/m/missing.avi"] = media::kFileNotFound;
    // A failed open must leave the same answer as no open at all, or a caller could take it for a
    // real frame.
    OpenError("/m/missing.avi");
    EXPECT_EQ(player->Position(), media::kNoPosition);
}

TEST_F(MediaPlayerTest, FreeingThePlayerClosesItsDevice) {
    OpenError("/m/a.avi");
    player->Play();
    // The record belongs to the fake service, so it can still be read once the form and its player
    // are gone.
    FakeMediaService::State* s = service.Last();
    form.reset();
    EXPECT_FALSE(s->open);
}

}  // namespace
