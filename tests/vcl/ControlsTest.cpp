// The window-less controls on a form: painting order and repaints, mouse
// routing, capture, clicks and double clicks, cursors, speed-button faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "tests/support/Mouse.h"
#include "tests/support/PaintCounter.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace {

// A solid picture, to tell which control was drawn where.
class SolidGraphic : public TGraphic {
public:
    SolidGraphic(int w, int h, QColor c) : w_(w), h_(h), c_(c) {}
    void ReadData(const std::uint8_t*, std::size_t) override {}
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    // Fills its full size whatever the control's size, so any clipping seen in a test comes from
    // the form.
    void Draw(QPainter& p, int x, int y) const override { p.fillRect(x, y, w_, h_, c_); }

private:
    int w_, h_;
    QColor c_;
};

// Logs the clicks of the controls made through Add in the order they fire. A test that assigns its
// own OnClick replaces the logging handler, and that control then no longer shows up in clicks.
class TestForm : public TForm {
public:
    TestForm() : TForm(Application) {}
    template <class T>
    T* Add(int l, int t, int w, int h, TCursor cursor = crDefault) {
        // The form is passed both as owner and as parent, and the tests never delete the control
        // themselves.
        auto* c = new T(this);
        c->SetParent(this);
        c->SetBounds(l, t, w, h);
        c->SetCursor(cursor);
        c->OnClick = [this, c](TObject* sender) {
            EXPECT_EQ(sender, c);
            clicks.push_back(c);
        };
        return c;
    }
    std::vector<TControl*> clicks;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TestForm>();
        // The tests rely on this 400 by 300 size: their mouse points are window coordinates, and
        // the scroll bar test measures against it.
        form->Window()->resize(400, 300);
        form->Show();
        // Input and paints need a window that is on show; a failed assertion here keeps the test
        // body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Window()));
    }
    QWidget* W() { return form->Window(); }
    std::unique_ptr<TestForm> form;
};

TEST_F(ControlsTest, TheTopmostVisibleEnabledControlTakesTheClick) {
    // This control covers 0 to 99 both ways and the next one 50 to 149, so (75,75) lies in both
    // and (10,10) in the lower only. Position plus size is the first pixel outside: 50 + 100 =
    // 150.
    TImage* below = form->Add<TImage>(0, 0, 100, 100);
    TImage* above = form->Add<TImage>(50, 50, 100, 100);
    struct Case {
        const char* what;
        bool aboveVisible, aboveEnabled;
        QPoint at;
        TControl* expected;
    } cases[] = {
        {"overlap goes to the later control", true, true, {75, 75}, above},
        {"a hidden control is passed over", false, true, {75, 75}, below},
        {"a disabled control is passed over", true, false, {75, 75}, below},
        {"only the lower control there", true, true, {10, 10}, below},
        {"last pixel inside", true, true, {149, 149}, above},
        {"right and bottom edges are outside", true, true, {150, 150}, nullptr},
        {"no control: the form, nothing fires", true, true, {300, 250}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags are set for every case, so nothing carries over from the case before.
        above->SetVisible(c.aboveVisible);
        above->SetEnabled(c.aboveEnabled);
        form->clicks.clear();
        mouse::Click(W(), c.at);
        if (c.expected) {
            ASSERT_EQ(form->clicks.size(), 1u);
            EXPECT_EQ(form->clicks[0], c.expected);
        } else {
            EXPECT_TRUE(form->clicks.empty());
        }
    }
}

TEST_F(ControlsTest, AClickNeedsPressAndReleaseOnTheSameControl) {
    TImage* zone = form->Add<TImage>(10, 10, 50, 20);
    TImage* other = form->Add<TImage>(100, 10, 50, 20);

    mouse::Press(W(), {20, 15});
    mouse::Move(W(), {120, 15});
    mouse::Release(W(), {120, 15});
    // An empty list covers both controls: neither the one pressed nor the one released on may
    // fire.
    EXPECT_TRUE(form->clicks.empty()) << "released outside the pressed control";

    mouse::Press(W(), {200, 200});
    mouse::Release(W(), {20, 15});
    EXPECT_TRUE(form->clicks.empty()) << "pressed outside, released on it";

    mouse::Click(W(), {20, 15}, Qt::RightButton);
    mouse::Click(W(), {20, 15}, Qt::MiddleButton);
    EXPECT_TRUE(form->clicks.empty()) << "right and middle buttons never click";

    // Leaving the control with the button held does not cancel the click; what counts is that the
    // release is back on the pressed control.
    mouse::Press(W(), {20, 15});
    mouse::Move(W(), {120, 15});
    mouse::Move(W(), {30, 15});
    mouse::Release(W(), {30, 15});
    ASSERT_EQ(form->clicks.size(), 1u);
    EXPECT_EQ(form->clicks[0], zone);
    (void)other;
}

TEST_F(ControlsTest, DoubleClickGivesOneClickOnAPictureAndTwoOnASpeedButton) {
    TImage* picture = form->Add<TImage>(10, 10, 50, 20);
    TSpeedButton* button = form->Add<TSpeedButton>(100, 10, 60, 24);
    int doubles = 0;
    picture->OnDblClick = [&](TObject*) { ++doubles; };

    // A double click is two presses and two releases. On the picture the second press goes to
    // OnDblClick instead of giving another click; on the speed button it counts as a second click.
    mouse::DoubleClick(W(), {20, 15});
    EXPECT_EQ(std::count(form->clicks.begin(), form->clicks.end(), picture), 1);
    EXPECT_EQ(doubles, 1);

    // Waits out the double-click interval so that the next press starts a new sequence rather than
    // joining the last one.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    mouse::DoubleClick(W(), {110, 15});
    EXPECT_EQ(std::count(form->clicks.begin(), form->clicks.end(), button), 2);
}

TEST_F(ControlsTest, ThePointerShowsTheHandOverZonesAndEnabledButtonsOnly) {
    // Fills the whole form with the default cursor, so the arrow is expected wherever a zone or
    // button stops taking the pointer.
    TImage* picture = form->Add<TImage>(0, 0, 400, 300);
    TImage* zone = form->Add<TImage>(10, 10, 50, 20, crHandPoint);
    TSpeedButton* button = form->Add<TSpeedButton>(100, 10, 60, 24, crHandPoint);
    (void)picture;
    // Moves first, then reads the widget's cursor, so each check includes a real pointer motion;
    // the next test covers changes without one.
    auto shape = [&](QPoint p) {
        mouse::Move(W(), p);
        return W()->cursor().shape();
    };
    EXPECT_EQ(shape({20, 15}), Qt::PointingHandCursor);
    EXPECT_EQ(shape({200, 200}), Qt::ArrowCursor);
    EXPECT_EQ(shape({110, 15}), Qt::PointingHandCursor);
    zone->SetVisible(false);
    EXPECT_EQ(shape({20, 15}), Qt::ArrowCursor) << "a hidden zone";
    button->SetEnabled(false);
    EXPECT_EQ(shape({110, 15}), Qt::ArrowCursor) << "a disabled button";
}

// What the screen shows is the cursor of the form's native window, which Qt
// only brings up to date on pointer motion: screens that change under a
// pointer at rest must still show the cursor of what now lies beneath it.
TEST_F(ControlsTest, TheWindowShowsTheCursorOfWhatComesUnderAPointerAtRest) {
    TImage* zone = form->Add<TImage>(10, 10, 100, 40, crHandPoint);
    // Lies on exactly the same rectangle as zone and starts hidden, so the pointer can stay put
    // while what lies beneath it changes.
    TImage* menuZone = form->Add<TImage>(10, 10, 100, 40, crHandPoint);
    TSpeedButton* back = form->Add<TSpeedButton>(10, 200, 100, 28, crHandPoint);
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    // Covers x 0 to 199 and y 0 to 149: the resting point (20,20) is under it, while Back,
    // starting at y 200, stays clear.
    panel->SetBounds(0, 0, 200, 150);
    panel->SetVisible(false);
    menuZone->SetVisible(false);
    back->SetEnabled(false);
    // Replaces the handler from Add; the click itself swaps the controls under the pointer, as a
    // change of screen does.
    zone->OnClick = [&](TObject*) {
        zone->SetVisible(false);
        back->SetEnabled(true);
        panel->SetVisible(true);
    };
    auto shown = [&] {
        // Pending events run first so that a cursor update queued by the change has taken effect.
        // The shape is then read from the native window, not from the widget.
        QApplication::processEvents();
        return W()->windowHandle()->cursor().shape();
    };
    // The pointer rests where the user clicked.
    QCursor::setPos(W()->mapToGlobal(QPoint(20, 20)));
    mouse::Move(W(), {20, 20});
    EXPECT_EQ(shown(), Qt::PointingHandCursor);
    mouse::Click(W(), {20, 20});
    EXPECT_EQ(shown(), Qt::ArrowCursor) << "the panel came under the pointer";

    // The clip ends by itself: the panel goes and a zone comes up beneath the
    // pointer, which has not moved.
    panel->SetVisible(false);
    // From here to the next check no mouse event is sent, so the hand can only come from the form
    // updating the cursor itself.
    menuZone->SetVisible(true);
    EXPECT_EQ(shown(), Qt::PointingHandCursor) << "a zone came under the pointer";
    mouse::Move(W(), {300, 250});
    EXPECT_EQ(shown(), Qt::ArrowCursor);
    mouse::Move(W(), {20, 20});
    EXPECT_EQ(shown(), Qt::PointingHandCursor);

    // A click on the zone brings the panel back; the pointer jumps to Back.
    menuZone->OnClick = [&](TObject*) { panel->SetVisible(true); };
    mouse::Click(W(), {20, 20});
    EXPECT_EQ(shown(), Qt::ArrowCursor);
    mouse::Move(W(), {50, 210});
    EXPECT_EQ(shown(), Qt::PointingHandCursor) << "over Back";
    // Back is disabled under the pointer at rest.
    back->SetEnabled(false);
    EXPECT_EQ(shown(), Qt::ArrowCursor) << "over a disabled Back";
    // Enabling works like disabling: the hand returns with no pointer motion.
    back->SetEnabled(true);
    EXPECT_EQ(shown(), Qt::PointingHandCursor);
}

TEST_F(ControlsTest, ASpeedButtonIsDrawnPressedWhileHeldOverIt) {
    TSpeedButton* button = form->Add<TSpeedButton>(100, 10, 60, 24);
    mouse::Press(W(), {110, 15});
    EXPECT_TRUE(button->Down());
    // The button covers x 100 to 159 and y 10 to 33. While the mouse button is held, Down follows
    // whether the pointer is inside, so it goes up here and down again on return.
    mouse::Move(W(), {300, 200});
    EXPECT_FALSE(button->Down());
    mouse::Move(W(), {120, 20});
    EXPECT_TRUE(button->Down());
    mouse::Release(W(), {120, 20});
    EXPECT_FALSE(button->Down());
    // The excursion outside costs nothing: press and release were both on the button, which makes
    // one click.
    EXPECT_EQ(form->clicks.size(), 1u);
}

TEST_F(ControlsTest, ADisabledSpeedButtonPassesTheClickToWhatLiesBeneath) {
    // Reaches from 90 to 189 across and 0 to 49 down, so it surrounds the button and lies under
    // the clicked point.
    TImage* beneath = form->Add<TImage>(90, 0, 100, 50);
    TSpeedButton* button = form->Add<TSpeedButton>(100, 10, 60, 24);
    button->SetEnabled(false);
    mouse::Click(W(), {110, 15});
    ASSERT_EQ(form->clicks.size(), 1u);
    EXPECT_EQ(form->clicks[0], beneath);
}

TEST_F(ControlsTest, ADisabledCaptionIsEmbossedInHighlightAndShadow) {
    TSpeedButton* button = form->Add<TSpeedButton>(10, 10, 100, 28);
    button->SetCaption("Back");
    button->Font().Height = -19;
    button->Font().Color = clGray;
    // Renders the form into an image and collects the distinct colours inside the button, with
    // alpha masked off. The checks then ask only whether a colour occurs, not where, so they do
    // not depend on the shapes of the letters.
    auto colours = [&] {
        QImage img(W()->size(), QImage::Format_RGB32);
        QPainter p(&img);
        form->PaintControls(p, 0, 0, img.width(), img.height());
        std::set<QRgb> seen;
        // The button spans 10 to 109 across and 10 to 37 down; scanning 14 to 105 and 14 to 33
        // leaves out a 4-pixel rim, so the colours of its border do not count.
        for (int y = 14; y < 34; ++y)
            for (int x = 14; x < 106; ++x) seen.insert(img.pixel(x, y) & 0xFFFFFF);
        return seen;
    };
    const auto enabled = colours();
    EXPECT_TRUE(enabled.count(0x808080)) << "the caption in its grey font colour";
    button->SetEnabled(false);
    const auto disabled = colours();
    EXPECT_FALSE(disabled.count(0x808080));
    EXPECT_TRUE(disabled.count(0xA0A0A0)) << "the shadow colour";
    EXPECT_TRUE(disabled.count(0xFFFFFF)) << "the highlight colour";
}

TEST_F(ControlsTest, SettingAnUnchangedVisibleOrEnabledRepaintsNothing) {
    TImage* image = form->Add<TImage>(10, 10, 50, 20);
    PaintCounter counter;
    // The controls have no window of their own, so their repaints arrive as paint events of the
    // form's widget.
    W()->installEventFilter(&counter);
    // Paints still pending from showing the form and adding the image are handled first and then
    // wiped from the count; otherwise they would be blamed on the calls below.
    QApplication::processEvents();
    counter.paints = 0;

    image->SetVisible(true);
    image->SetEnabled(true);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    image->SetVisible(false);
    QApplication::processEvents();
    // At least one, not exactly one: the window system decides how repaints are merged or split.
    EXPECT_GE(counter.paints, 1);
    W()->removeEventFilter(&counter);
}

TEST_F(ControlsTest, ControlsAreDrawnInCreationOrderClippedToTheirRectangles) {
    TImage* first = form->Add<TImage>(0, 0, 60, 60);
    TImage* second = form->Add<TImage>(30, 30, 60, 60);
    first->SetGraphic(std::make_unique<SolidGraphic>(200, 200, Qt::red));  // larger than its control
    second->SetGraphic(std::make_unique<SolidGraphic>(60, 60, Qt::blue));
    QImage img(200, 200, QImage::Format_RGB32);
    QPainter p(&img);
    form->PaintControls(p, 0, 0, 200, 200);
    // Painting must be finished before the pixels are read.
    p.end();
    EXPECT_EQ(img.pixel(10, 10), QColor(Qt::red).rgb());
    EXPECT_EQ(img.pixel(40, 40), QColor(Qt::blue).rgb()) << "the later control covers the earlier";
    // The red picture is 200 wide and would reach x 100 if it were not cut at its control's 60
    // pixels; the form's own background shows instead.
    EXPECT_EQ(img.pixel(100, 10), QColor(0xF0, 0xF0, 0xF0).rgb()) << "the first picture is clipped to its control";
    second->SetVisible(false);
    QImage img2(200, 200, QImage::Format_RGB32);
    QPainter p2(&img2);
    form->PaintControls(p2, 0, 0, 200, 200);
    EXPECT_EQ(img2.pixel(40, 40), QColor(Qt::red).rgb()) << "what lies beneath a hidden control shows";
}

TEST_F(ControlsTest, AWindowedControlTakesTheMouseOverItsWholeWindow) {
    TImage* zone = form->Add<TImage>(10, 10, 100, 100);
    auto* panel = new TPanel(form.get());
    // The zone lies wholly under this panel, so the first click must stop at the panel although
    // the panel logs nothing. Once it is hidden, the same point reaches the zone.
    panel->SetParent(form.get());
    panel->SetBounds(0, 0, 200, 200);
    mouse::Click(W(), {20, 20});
    EXPECT_TRUE(form->clicks.empty());
    panel->SetVisible(false);
    mouse::Click(W(), {20, 20});
    ASSERT_EQ(form->clicks.size(), 1u);
    EXPECT_EQ(form->clicks[0], zone);
}

TEST_F(ControlsTest, AnExceptionLeavingAHandlerIsShownAndTheProgramGoesOn) {
    std::vector<std::string> boxes;
    // Collects the texts instead of opening a box, which would wait for a user.
    Application->SetErrorBoxPresenter([&](const std::string&, const std::string& text) { boxes.push_back(text); });
    TImage* zone = form->Add<TImage>(10, 10, 50, 20);
    zone->OnClick = [](TObject*) { throw EMCIDeviceError("The clip is broken"); };
    mouse::Click(W(), {20, 15});
    // The second click shows that the first exception did not stop later events from being
    // delivered.
    mouse::Click(W(), {20, 15});
    // The presenter holds a reference to the local list, so it is taken off before the test can
    // return, including the early return of a failed ASSERT.
    Application->SetErrorBoxPresenter(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    // The text thrown has no full stop; the one expected here is added on the way to the box.
    EXPECT_EQ(boxes[0], "The clip is broken.");
}

TEST_F(ControlsTest, ScrollBarsShowWhenVisibleControlsReachBeyondTheClientArea) {
    TImage* wide = form->Add<TImage>(0, 0, 390, 100);
    // The only explicit update; the checks further down rely on SetBounds and SetVisible bringing
    // the bars up to date.
    form->UpdateScrollBars();
    EXPECT_FALSE(form->HorzScrollBarVisible());
    EXPECT_FALSE(form->VertScrollBarVisible());

    // The right edge is now 700, beyond the 400 of the client area, while the height of 100 still
    // fits into 300.
    wide->SetBounds(0, 0, 700, 100);
    EXPECT_TRUE(form->HorzScrollBarVisible());
    EXPECT_FALSE(form->VertScrollBarVisible());

    // Parts at negative places bring no bar.
    wide->SetBounds(-300, -300, 650, 500);
    // Only the far edges count: -300 + 650 = 350 and -300 + 500 = 200, both within 400 by 300,
    // although the control is larger than the client area.
    EXPECT_FALSE(form->HorzScrollBarVisible());
    EXPECT_FALSE(form->VertScrollBarVisible());

    // A hidden control brings none either.
    wide->SetBounds(0, 0, 700, 100);
    wide->SetVisible(false);
    EXPECT_FALSE(form->HorzScrollBarVisible());
}

}  // namespace
