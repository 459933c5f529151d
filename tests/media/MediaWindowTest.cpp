// The AVI device drawing on a window: the picture at its natural size in the
// window's top-left corner, and playback that goes on while the window is
// hidden.
#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "MediaTestUtil.h"

namespace {

using namespace mediatest;

// Plays generated clips onto a real Qt widget and judges the result from pixels grabbed off that
// widget. The tests share one soundless service; each opens its own device, hands it the fixture's
// panel, starts it and keeps the event loop turning with Spin until the position reaches the
// wanted frame. Fixed short spins before some of the grabs let paints arrive. The device is a
// local of the test body, so it is gone before the fixture destroys the panel it draws on.
media::Service& Silent() {
    static const std::unique_ptr<media::Service> service = media::CreateAviService({.sound = false});
    return *service;
}

constexpr QRgb kPanel = 0xFF808080;
// Laid out as 0xRRGGBB with no alpha byte, unlike kPanel: red 0x30, green 0x50, blue 0xE0.
constexpr std::uint32_t kPicture = 0x3050E0;

// A clip of one colour at 160x120.
std::string BlueClip() {
    auto recipe = clips::ClipRecipe{};
    recipe.picture = clips::Picture::Mpeg4;
    recipe.sound = clips::Sound::Pcm;
    recipe.width = 160;
    recipe.height = 120;
    // 15 frames at 25 a second last 600 ms, well inside the 3000 ms limits of the tests.
    recipe.frames = 15;
    recipe.fps = 25;
    recipe.paint = [](std::uint8_t* px, int stride, int w, int h, int) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = px + y * stride + 4 * x;
                // The bytes of a pixel run blue, green, red, filler, so kPicture is stored as E0
                // 50 30 FF.
                p[0] = kPicture & 0xFF, p[1] = (kPicture >> 8) & 0xFF, p[2] = (kPicture >> 16) & 0xFF, p[3] = 0xFF;
            }
    };
    // Clip writes a name once per program, so the tests share this file; a different recipe needs
    // a different name.
    return Clip("blue.avi", recipe);
}

// Compares channel by channel with a tolerance, since MPEG-4 coding does not keep colours exactly.
// A red of 0x30 (48) accepts 25 to 71.
bool Near(QRgb a, std::uint32_t rgb) {
    return std::abs(qRed(a) - int((rgb >> 16) & 0xFF)) < 24 && std::abs(qGreen(a) - int((rgb >> 8) & 0xFF)) < 24 &&
           std::abs(qBlue(a) - int(rgb & 0xFF)) < 24;
}

class MediaWindow : public ::testing::Test {
protected:
    void SetUp() override {
        top_.resize(760, 680);
        panel_ = new QWidget(&top_);  // owned by top_
        panel_->setGeometry(20, 20, 700, 628);
        // The panel fills itself with kPanel, so a pixel the device did not draw has a known
        // colour.
        panel_->setAutoFillBackground(true);
        QPalette pal = panel_->palette();
        pal.setColor(QPalette::Window, QColor::fromRgb(kPanel));
        panel_->setPalette(pal);
        top_.show();
    }

    QWidget top_;
    QWidget* panel_ = nullptr;
};

TEST_F(MediaWindow, PictureAtNaturalSizeFromTheTopLeftCorner) {
    std::unique_ptr<media::Device> d;
    ASSERT_EQ(Silent().Open(BlueClip(), d), media::kOk);
    ASSERT_EQ(d->SetWindow(panel_), media::kOk);
    d->Play();
    ASSERT_TRUE(Spin([&] { return d->Position() >= 5; }, 3000ms));
    // A condition that is never true makes Spin a plain wait of about 60 ms that still handles
    // paints. The clip moves on meanwhile, which is harmless as its frames share one colour.
    Spin([] { return false; }, 60ms);
    const QImage shot = panel_->grab().toImage();
    struct Probe {
        int x, y;
        bool picture;
    };
    // The picture covers x 0 to 159 and y 0 to 119. (158,118) lies just inside its far corner;
    // (163,10) and (10,123) lie just past its right and bottom edges.
    for (const Probe p : {Probe{1, 1, true}, Probe{158, 118, true}, Probe{80, 60, true}, Probe{163, 10, false},
                          Probe{10, 123, false}, Probe{690, 600, false}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const QRgb px = shot.pixel(p.x, p.y);
        if (p.picture)
            EXPECT_TRUE(Near(px, kPicture)) << std::hex << px;
        else
            EXPECT_EQ(px | 0xFF000000, kPanel) << std::hex << px;
    }
    EXPECT_TRUE(Spin([&] { return d->Position() == d->Length(); }, 3000ms));
    d.reset();
    // The device's drawing goes with it; the panel shows itself again.
    EXPECT_EQ(panel_->grab().toImage().pixel(10, 10) | 0xFF000000, kPanel);
}

TEST_F(MediaWindow, HiddenWindowPlaysOnToTheEnd) {
    std::unique_ptr<media::Device> d;
    ASSERT_EQ(Silent().Open(BlueClip(), d), media::kOk);
    ASSERT_EQ(d->SetWindow(panel_), media::kOk);
    d->Play();
    ASSERT_TRUE(Spin([&] { return d->Position() >= 2; }, 3000ms));
    panel_->hide();
    std::vector<std::uint32_t> seen;
    EXPECT_TRUE(Spin(
        [&] {
            seen.push_back(d->Position());
            return seen.back() == d->Length();
        },
        3000ms));
    // Polling sees the same position repeatedly, so equal neighbours are fine; only a step
    // backwards fails.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(d->DroppedFrames(), 0u) << "hidden pictures are not late pictures";
}

TEST_F(MediaWindow, WindowTakenAwayWhilePlaying) {
    std::unique_ptr<media::Device> d;
    ASSERT_EQ(Silent().Open(BlueClip(), d), media::kOk);
    ASSERT_EQ(d->SetWindow(panel_), media::kOk);
    d->Play();
    ASSERT_TRUE(Spin([&] { return d->Position() >= 3; }, 3000ms));
    EXPECT_EQ(d->SetWindow(nullptr), media::kOk);
    // No events run between the two calls, so the drawing must be detached by the time SetWindow
    // returns.
    EXPECT_EQ(panel_->grab().toImage().pixel(10, 10) | 0xFF000000, kPanel);
    EXPECT_TRUE(Spin([&] { return d->Position() == d->Length(); }, 3000ms));
}

// A clip with two B-frames between reference frames, each frame of its own
// colour: the picture on show is the frame the position names.
TEST_F(MediaWindow, BFramePicturesShowUnderTheirOwnNumbers) {
    auto recipe = clips::ClipRecipe{};
    recipe.frames = 12;
    // Each frame stands for 100 ms, which leaves room for the 15 ms wait and the grab below.
    recipe.fps = 10;
    recipe.bFrames = 2;
    recipe.sound = clips::Sound::None;
    std::unique_ptr<media::Device> d;
    ASSERT_EQ(Silent().Open(Clip("bframe-colours.avi", recipe), d), media::kOk);
    ASSERT_EQ(d->SetWindow(panel_), media::kOk);
    d->Play();
    std::set<std::uint32_t> checked;
    EXPECT_TRUE(Spin(
        [&] {
            const std::uint32_t before = d->Position();
            if (before >= d->Length()) return true;
            // Only once the paint of that frame has been handled.
            Spin([] { return false; }, 15ms);
            const QRgb px = panel_->grab().toImage().pixel(30, 20);
            // If the position moved during the wait or the grab, the pixel may belong to either
            // frame, so the sample is dropped and a later poll tries again.
            if (d->Position() != before || checked.count(before)) return false;
            EXPECT_TRUE(Near(px, clips::DefaultColour(static_cast<int>(before))))
                << "frame " << before << " shows " << std::hex << px;
            checked.insert(before);
            return false;
        },
        5000ms));
    // Frames count from 0, so a full set holds 0 to 11.
    EXPECT_EQ(checked.size(), 12u) << "every frame was seen on the window";
    EXPECT_EQ(d->DroppedFrames(), 0u);
    // The last frame stays up at the end.
    Spin([] { return false; }, 30ms);
    EXPECT_TRUE(Near(panel_->grab().toImage().pixel(30, 20), clips::DefaultColour(11)));
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already chosen in the environment. It must be set
    // before QApplication is built, which reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
