// Frames drawn offscreen, read back pixel by pixel: fills, gradients, curves
// and the fill side of edges, bitmaps, colour transforms and the stage's
// place in the box.
#include "tests/flash/FlashTestUtil.h"
#include "tools/makeswf/DemoMovie.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <cmath>

using namespace flashtest;
using swfw::Fill;
using swfw::Matrix;
using swfw::Rgba;
using swfw::ShapeBuilder;
namespace demo = swfw::demo;

namespace {

const QColor kRed(230, 20, 20), kGreen(20, 200, 40), kBlue(20, 40, 230);

// A pixel at twips (x, y) of a stage drawn at one pixel per 20 twips.
QColor At(const QImage& image, int x, int y) { return image.pixelColor(x / 20, y / 20); }

TEST(Render, CurveBoundsItsTwoFillsOnTheirSides) {
    // A 2000-twip square cut by a curve bulging up to y = 600 at its middle:
    // fill 1 (red) lies left of the curve's direction (above it), fill 2
    // (green) right of it (below). The other edges close each region.
    ShapeBuilder s(3);
    s.Bounds(0, 2000, 0, 2000)
        .Fills({Fill::SolidColor({230, 20, 20}), Fill::SolidColor({20, 200, 40})})
        .MoveTo(0, 1000)
        .Style(1, 2, -1)
        .CurveTo(1000, 200, 2000, 1000)
        .Style(1, 0, -1)
        .LineTo(2000, 0)
        .LineTo(0, 0)
        .LineTo(0, 1000)
        .MoveTo(2000, 1000)
        .Style(0, 2, -1)
        .LineTo(2000, 2000)
        .LineTo(0, 2000)
        .LineTo(0, 1000);
    auto m = Load(MovieOf({swfw::SetBackground({255, 255, 255}), ShapeTag(s, 1), Place(1, 1), swfw::ShowFrame()}));
    ASSERT_TRUE(m->Loaded());
    QImage img = m->RenderImage(QSize(100, 100));
    struct Probe {
        int x, y;
        QColor want;
    } probes[] = {
        {1000, 400, kRed},     // above the curve's top
        {1000, 740, kGreen},   // below the curve, though above its chord
        {200, 200, kRed},      // corners of each region
        {1800, 1800, kGreen},
        {100, 1060, kGreen},   // just under the curve near its start
    };
    for (const Probe& p : probes)
        EXPECT_LE(Distance(At(img, p.x, p.y), p.want), 2) << p.x << "," << p.y << ": " << Describe(At(img, p.x, p.y));
}

TEST(Render, ShapeInsideOutsideAndHole) {
    // A square with a square hole: the inner outline runs the same way with
    // the fill on its other side.
    ShapeBuilder s(3);
    s.Bounds(400, 1600, 400, 1600)
        .Fills({Fill::SolidColor({20, 40, 230})})
        .Style(-1, 1, -1)
        .Rect(400, 400, 1600, 1600)
        .Style(1, 0, -1)
        .Rect(800, 800, 1200, 1200);
    auto m = Load(MovieOf({swfw::SetBackground({250, 250, 250}), ShapeTag(s, 1), Place(1, 1), swfw::ShowFrame()}));
    QImage img = m->RenderImage(QSize(100, 100));
    EXPECT_LE(Distance(At(img, 500, 500), kBlue), 2);
    EXPECT_LE(Distance(At(img, 1500, 1000), kBlue), 2);
    EXPECT_LE(Distance(At(img, 1000, 1000), QColor(250, 250, 250)), 2) << "the hole";
    EXPECT_LE(Distance(At(img, 200, 1000), QColor(250, 250, 250)), 2) << "outside";
}

TEST(Render, LinearGradientEndsAndMiddle) {
    // Red at the left edge to blue at the right across the whole stage; the
    // gradient square (32768 twips) scaled down to the 2000-twip stage.
    ShapeBuilder s(3);
    s.Bounds(0, 2000, 0, 2000)
        .Fills({Fill::LinearGradient(Matrix::Scale(2000.0 / 32768, 2000.0 / 32768, 1000, 1000),
                                     {{{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}}})})
        .Style(-1, 1, -1)
        .Rect(0, 0, 2000, 2000);
    auto m = Load(MovieOf({ShapeTag(s, 1), Place(1, 1), swfw::ShowFrame()}));
    QImage img = m->RenderImage(QSize(100, 100));
    QColor left = At(img, 10, 1000), right = At(img, 1990, 1000), middle = At(img, 1000, 1000);
    EXPECT_GE(left.red(), 245);
    EXPECT_LE(left.blue(), 10);
    EXPECT_GE(right.blue(), 245);
    EXPECT_LE(right.red(), 10);
    EXPECT_NEAR(middle.red(), 128, 8);
    EXPECT_NEAR(middle.blue(), 128, 8);
    EXPECT_EQ(At(img, 1000, 100), middle) << "the gradient runs across, not down";
}

TEST(Render, BitmapFillPlacesPixelsByItsMatrix) {
    // A 2x2 bitmap, each pixel 1000 twips on the stage.
    auto m = Load(MovieOf({swfw::DefineBitsLossless(9, 2, 2, {0xE61414, 0x14C828, 0x1428E6, 0xFFFFFF}),
                           [] {
                               ShapeBuilder s(2);
                               s.Bounds(0, 2000, 0, 2000)
                                   .Fills({Fill::BitmapFill(9, Matrix::Scale(1000, 1000), true)})
                                   .Style(-1, 1, -1)
                                   .Rect(0, 0, 2000, 2000);
                               return ShapeTag(s, 1);
                           }(),
                           Place(1, 1), swfw::ShowFrame()}));
    QImage img = m->RenderImage(QSize(100, 100));
    // At the centres of the bitmap's pixels, where smoothing blends nothing in.
    EXPECT_LE(Distance(At(img, 500, 500), kRed), 6) << Describe(At(img, 500, 500));
    EXPECT_LE(Distance(At(img, 1500, 500), kGreen), 6);
    EXPECT_LE(Distance(At(img, 500, 1500), kBlue), 6);
    EXPECT_LE(Distance(At(img, 1500, 1500), Qt::white), 6);
}

TEST(Render, JpegBitmapsDrawTheirColours) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(240, 130, 20));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 95);
    Bytes data(jpeg.begin(), jpeg.end());
    swfw::JpegParts parts = swfw::SplitJpeg(data);
    auto fill = [](std::uint16_t bitmap, std::uint16_t id, int x) {
        ShapeBuilder s(2);
        s.Bounds(x, x + 1000, 0, 1000)
            .Fills({Fill::BitmapFill(bitmap, Matrix::Scale(125, 125, x, 0), true)})
            .Style(-1, 1, -1)
            .Rect(x, 0, x + 1000, 1000);
        return ShapeTag(s, id);
    };
    auto m = Load(MovieOf({swfw::SetBackground({0, 0, 0}), swfw::DefineBitsJpeg2(1, data), swfw::JpegTables(parts.tables),
                           swfw::DefineBits(2, parts.image), fill(1, 10, 0), fill(2, 11, 1000), Place(10, 1),
                           Place(11, 2), swfw::ShowFrame()},
                          2000, 1000));
    ASSERT_TRUE(m->Problems().empty()) << m->Problems().front();
    QImage img = m->RenderImage(QSize(100, 50));
    EXPECT_LE(Distance(At(img, 500, 500), QColor(240, 130, 20)), 10) << Describe(At(img, 500, 500));
    EXPECT_LE(Distance(At(img, 1500, 500), QColor(240, 130, 20)), 10) << Describe(At(img, 1500, 500));
}

TEST(Render, StageKeepsItsAspectCentredWithBackgroundAround) {
    // A 4000x2000 stage filled red, in a 100x100 box: a 100x50 band in the
    // middle, the background above and below.
    auto bytes = MovieOf({swfw::SetBackground({10, 20, 30}), RectShape(1, {230, 20, 20}, -500, -500, 4500, 2500),
                          Place(1, 1), swfw::ShowFrame()},
                         4000, 2000);
    auto m = Load(bytes);
    QImage img = m->RenderImage(QSize(100, 100));
    for (int y : {0, 20, 24, 76, 99}) EXPECT_EQ(img.pixelColor(50, y), QColor(10, 20, 30)) << y;
    for (int y : {26, 50, 73}) EXPECT_LE(Distance(img.pixelColor(50, y), kRed), 2) << y;
    EXPECT_LE(Distance(img.pixelColor(0, 50), kRed), 2);
    EXPECT_LE(Distance(img.pixelColor(99, 50), kRed), 2);
    // A background chosen by the host takes the movie's place.
    QImage other = m->RenderImage(QSize(100, 100), QColor(0, 128, 0));
    EXPECT_EQ(other.pixelColor(50, 5), QColor(0, 128, 0));
    EXPECT_LE(Distance(other.pixelColor(50, 50), kRed), 2);
}

TEST(Render, EdgesAreAntialiasedOnlyInHighQuality) {
    // An edge at x = 1010 twips falls in the middle of pixel 50.
    auto m = Load(MovieOf({swfw::SetBackground({255, 255, 255}), RectShape(1, {0, 0, 0}, 0, 0, 1010, 2000), Place(1, 1),
                           swfw::ShowFrame()}));
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    for (bool aa : {true, false}) {
        QPainter p(&img);
        m->Render(p, QRectF(0, 0, 100, 100), std::nullopt, aa);
        p.end();
        int grey = img.pixelColor(50, 50).red();
        if (aa) {
            EXPECT_GT(grey, 60);
            EXPECT_LT(grey, 200);
        } else {
            EXPECT_TRUE(grey == 0 || grey == 255) << grey;
        }
    }
}

TEST(Render, ColourTransformMultipliesAndAdds) {
    struct Case {
        std::int32_t mul[4];
        std::int32_t add[4];
        QColor want;  // a (200, 100, 50) square over a black background
    } cases[] = {
        {{256, 256, 256, 128}, {0, 0, 0, 0}, QColor(100, 50, 25)},
        {{128, 256, 0, 256}, {0, 0, 0, 0}, QColor(100, 100, 0)},
        {{256, 256, 256, 256}, {40, -100, 10, 0}, QColor(240, 0, 60)},
    };
    for (const Case& c : cases) {
        swfw::PlaceObject2 p;
        p.character = 1;
        p.depth = 1;
        p.hasColor = true;
        p.color.hasMul = true;
        p.color.hasAdd = true;
        std::copy(std::begin(c.mul), std::end(c.mul), p.color.mul);
        std::copy(std::begin(c.add), std::end(c.add), p.color.add);
        auto m = Load(MovieOf({swfw::SetBackground({0, 0, 0}), RectShape(1, {200, 100, 50}, 0, 0, 2000, 2000), p.Build(),
                               swfw::ShowFrame()}));
        QColor got = m->RenderImage(QSize(20, 20)).pixelColor(10, 10);
        EXPECT_LE(Distance(got, c.want), 2) << Describe(got) << " want " << Describe(c.want);
    }
}

TEST(Render, ColourTransformsOfNestedObjectsCompose) {
    // The shape inside the sprite gets +100 red; the sprite as a whole is
    // halved: (50 + 100) / 2 = 75, not 50 / 2 + 100.
    swfw::PlaceObject2 inner;
    inner.character = 1;
    inner.depth = 1;
    inner.hasColor = true;
    inner.color.hasAdd = true;
    inner.color.add[0] = 100;
    swfw::PlaceObject2 outer;
    outer.character = 2;
    outer.depth = 1;
    outer.hasColor = true;
    outer.color.hasMul = true;
    outer.color.mul[0] = 128;
    outer.color.mul[1] = 128;
    outer.color.mul[2] = 128;
    auto m = Load(MovieOf({swfw::SetBackground({0, 0, 0}), RectShape(1, {50, 200, 0}, 0, 0, 2000, 2000),
                           swfw::DefineSprite(2, 1, {inner.Build(), swfw::ShowFrame()}), outer.Build(),
                           swfw::ShowFrame()}));
    QColor got = m->RenderImage(QSize(20, 20)).pixelColor(10, 10);
    EXPECT_LE(Distance(got, QColor(75, 100, 0)), 2) << Describe(got);
}

// The demo movie, frame by frame.
class DemoRender : public ::testing::Test {
protected:
    void SetUp() override {
        bytes_ = swfw::DemoMovie();
        movie_ = Load(bytes_);
        ASSERT_TRUE(movie_->Loaded());
        ASSERT_TRUE(movie_->Problems().empty()) << movie_->Problems().front();
    }
    // A pixel at (dx, dy) twips from the stage's centre, in the 193-pixel box.
    QColor FromCentre(const QImage& img, double dx, double dy) {
        return img.pixelColor(static_cast<int>(std::lround((demo::kStage / 2 + dx) / 20.0)),
                              static_cast<int>(std::lround((demo::kStage / 2 + dy) / 20.0)));
    }
    Bytes bytes_;
    std::unique_ptr<flash::Movie> movie_;
};

TEST_F(DemoRender, DiscGradientRunsFromLightCentreToDarkRim) {
    QImage img = movie_->RenderImage(QSize(193, 193));
    // Between the star's arms, near the centre, and just inside the rim.
    QColor inner = FromCentre(img, 400, 400), rim = FromCentre(img, 1400 * 0.7071, 1400 * 0.7071);
    EXPECT_GT(inner.red(), 230);
    EXPECT_GT(inner.green(), 170) << Describe(inner);
    EXPECT_LT(rim.green(), 110) << Describe(rim);
    EXPECT_GT(rim.red(), rim.green());
}

TEST_F(DemoRender, RingAndBackgroundStayWhileTheStarFades) {
    const QColor background(18, 28, 64);
    QImage first = movie_->RenderImage(QSize(193, 193));
    EXPECT_EQ(first.pixelColor(2, 2), background);
    EXPECT_LE(Distance(FromCentre(first, 1590, 0), background), 4) << "between the disc and the ring";
    QColor ring = FromCentre(first, 0, 1720);
    EXPECT_GT(ring.blue(), 240) << Describe(ring);
    QColor starFull = FromCentre(first, 0, 0);
    for (int i = 0; i < demo::kRootFrames / 2; ++i) movie_->Advance();
    QImage half = movie_->RenderImage(QSize(193, 193));
    EXPECT_EQ(FromCentre(half, 0, 1720), ring);
    // Faded to its lowest, the star lets the warm disc through.
    QColor starFaded = FromCentre(half, 0, 0);
    EXPECT_LT(starFaded.blue(), starFull.blue() - 40) << Describe(starFull) << " then " << Describe(starFaded);
    EXPECT_GE(starFaded.red(), starFull.red());
    movie_->GotoFrame(0);
    EXPECT_EQ(FromCentre(movie_->RenderImage(QSize(193, 193)), 0, 0), starFull) << "back at the start";
}

TEST_F(DemoRender, LayersDrawnInTwoPassesMatchOnePass) {
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(movie_->Advance());
        // The ring and the disc stand still: what changes starts at the tile.
        EXPECT_EQ(movie_->ChangedFrom(), demo::kTileDepth);
        QImage whole = movie_->RenderImage(QSize(193, 193));
        for (int split : {0, int{demo::kTileDepth}, int{demo::kSpinnerDepth}, 100}) {
            QImage layered(193, 193, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&layered);
            movie_->RenderLayers(p, QRectF(0, 0, 193, 193), std::nullopt, true, 0, split, true);
            movie_->RenderLayers(p, QRectF(0, 0, 193, 193), std::nullopt, true, split, 1 << 20, false);
            p.end();
            EXPECT_EQ(layered, whole) << "split at " << split;
        }
    }
}

TEST_F(DemoRender, FramesDifferAndTheSpriteTurnsTheStar) {
    QImage a = movie_->RenderImage(QSize(193, 193));
    EXPECT_TRUE(movie_->Advance());
    QImage b = movie_->RenderImage(QSize(193, 193));
    EXPECT_NE(a, b);
    // The star's top arm points up at first: near its tip it is pale. An
    // eighth of a turn later, the sprite's own frame 12, the disc shows there.
    QColor tip = FromCentre(a, 0, -750);
    EXPECT_GT(tip.blue(), 200) << Describe(tip);
    for (int i = 1; i < demo::kSpinnerFrames / 2; ++i) movie_->Advance();
    QImage turned = movie_->RenderImage(QSize(193, 193));
    QColor there = FromCentre(turned, 0, -750);
    EXPECT_GT(there.red(), there.blue() + 80) << Describe(there);
}

}  // namespace
