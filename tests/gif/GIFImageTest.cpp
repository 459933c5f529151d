// Decoding and drawing of GIF pictures, on small files made for each case.
#include <gtest/gtest.h>

#include <QPainter>

#include <ostream>
#include <string>

#include "GifBuilder.h"
#include "gif/GIFImage.h"
#include "vcl/Graphics.h"
#include "vcl/SysUtils.h"

using giftest::Build;
using giftest::Bytes;
using giftest::Frame;
using giftest::Recipe;

namespace {

// Builds small GIF files in memory, decodes them and compares the pixels with an image worked out
// from the same recipe, so no stored pictures are needed. A Recipe goes through Build to bytes and
// through ReadData into a picture, which is then read with Image() or drawn on a canvas. Expected
// takes the other path and uses neither encoder nor decoder. The sentinel colour fills a canvas
// before drawing, so a pixel that still shows it was not painted. The failure tests mostly damage
// a good file at known offsets and require EReadError.
const QRgb kSentinel = qRgb(255, 0, 255);

// What a viewer must show for the first frame of a recipe: the frame's
// colours at its offset, the background colour elsewhere.
QImage Expected(const Recipe& recipe) {
    QImage image(recipe.screenWidth, recipe.screenHeight, QImage::Format_RGB32);
    // The whole screen is filled first, so whatever the frame does not cover keeps the background.
    // at() throws if the background index lies outside the global table.
    image.fill(recipe.globalColours.at(static_cast<std::size_t>(recipe.background)));
    const Frame& f = recipe.frames.front();
    // A local table replaces the global one as a whole; the two are not merged.
    const auto& colours = f.localColours.empty() ? recipe.globalColours : f.localColours;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            // Pixels beyond the screen are skipped one by one. The index is still found with the
            // full frame width as the row length, so cutting the right side does not shift the
            // rows below.
            const int sx = f.left + x, sy = f.top + y;
            if (sx < recipe.screenWidth && sy < recipe.screenHeight)
                image.setPixel(sx, sy, colours[f.indexes[static_cast<std::size_t>(y * f.width + x)]]);
        }
    return image;
}

void Decode(gif::TGIFImage& picture, const Bytes& bytes) { picture.ReadData(bytes.data(), bytes.size()); }

// Draws the picture at (x, y) on a canvas of the sentinel colour.
QImage DrawnOn(const gif::TGIFImage& picture, QSize canvasSize, QPoint at) {
    // RGB32 pixels read back with alpha 255, as qRgb() makes them, so they compare directly with
    // the sentinel and the expected colours.
    QImage canvas(canvasSize, QImage::Format_RGB32);
    canvas.fill(kSentinel);
    QPainter painter(&canvas);
    picture.Draw(painter, at.x(), at.y());
    // Painting must be over before the image is handed to the caller.
    painter.end();
    return canvas;
}

// Fills a frame of the given size at offset (0, 0). It covers the screen only if the caller passes
// the screen's size.
Frame WholeFrame(int width, int height, int colours) {
    Frame f;
    f.width = width;
    f.height = height;
    f.indexes = giftest::Pattern(width, height, colours);
    return f;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct DecodeCase {
    const char* name;
    Recipe recipe;
};

// One frame that fills the screen, with background index 0 and no transparency. The number of
// colours must be a power of two, since Build throws on any other table size.
Recipe Simple(int w, int h, int colours, bool gif89 = true) {
    Recipe s;
    s.screenWidth = w;
    s.screenHeight = h;
    s.globalColours = giftest::Palette(colours);
    s.gif89 = gif89;
    s.frames.push_back(WholeFrame(w, h, colours));
    return s;
}

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    cases.push_back({"Gif89aWholeScreen", Simple(16, 9, 16)});
    cases.push_back({"Gif87a", Simple(11, 7, 16, false)});
    cases.push_back({"TwoColours", Simple(9, 5, 2)});
    // The pattern reaches the last table entry here: pixel (24, 29) has index 24 * 7 + 29 * 3 =
    // 255.
    cases.push_back({"FullTable", Simple(40, 30, 256)});
    {
        Recipe s = Simple(20, 12, 8);
        s.background = 5;
        // The new frame replaces the old one completely, so its offset has to be set afterwards.
        // It covers columns 5 to 11 and rows 3 to 6 of the 20 by 12 screen.
        s.frames[0] = WholeFrame(7, 4, 8);
        s.frames[0].left = 5;
        s.frames[0].top = 3;
        cases.push_back({"FrameAtOffsetOnBackground", s});
    }
    {
        Recipe s = Simple(10, 10, 4);
        s.background = 3;
        s.frames[0] = WholeFrame(8, 6, 4);
        // The frame would run to column 13 and row 12, but the screen ends at 9 and 9, so only its
        // upper left 4 by 3 pixels remain.
        s.frames[0].left = 6;
        s.frames[0].top = 7;
        cases.push_back({"FrameCutAtScreenEdge", s});
    }
    {
        // With 21 rows each of the four passes has work: 3, 3, 5 and 10 rows. The indexes stay in
        // top to bottom order, so the decoder has to put the stored rows back in place.
        Recipe s = Simple(13, 21, 16);
        s.frames[0].interlaced = true;
        cases.push_back({"Interlaced", s});
    }
    {
        Recipe s = Simple(12, 8, 4);
        // Indexes 4 to 7 exist only in this local table, as the global one has 4 entries. The seed
        // also changes the colours of the lower indexes, so using the wrong table shows there too.
        s.frames[0].localColours = giftest::Palette(8, 3);
        s.frames[0].indexes = giftest::Pattern(12, 8, 8);
        cases.push_back({"LocalColourTable", s});
    }
    return cases;
}

// GoogleTest finds this overload through the namespace of the type and prints the name instead of
// the raw bytes of the case.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, FirstFrameOnLogicalScreen) {
    const Recipe& recipe = GetParam().recipe;
    gif::TGIFImage picture;
    Decode(picture, Build(recipe).bytes);
    // The size is that of the logical screen, not of the frame: a 7 by 4 frame on a 20 by 12
    // screen gives a 20 by 12 picture.
    EXPECT_EQ(picture.Width(), recipe.screenWidth);
    EXPECT_EQ(picture.Height(), recipe.screenHeight);
    // Both sides need the same pixel format, because images of different formats need not compare
    // equal.
    EXPECT_EQ(picture.Image().convertToFormat(QImage::Format_RGB32), Expected(recipe));
}

TEST_P(Decoding, DrawsAtNaturalSizeAtThePoint) {
    const Recipe& recipe = GetParam().recipe;
    gif::TGIFImage picture;
    Decode(picture, Build(recipe).bytes);
    const QPoint at(3, 2);
    // At (3, 2) this leaves margins of 3 pixels left, 5 right, 2 above and 4 below, so a shifted
    // or stretched drawing shows on any side.
    const QImage canvas = DrawnOn(picture, QSize(recipe.screenWidth + 8, recipe.screenHeight + 6), at);
    const QImage expected = Expected(recipe);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            // Canvas point (3, 2) becomes picture point (0, 0), while (0, 0) becomes (-3, -2),
            // which is outside and must still be the sentinel.
            const QPoint p = QPoint(x, y) - at;
            const QRgb want = expected.rect().contains(p) ? expected.pixel(p) : kSentinel;
            ASSERT_EQ(canvas.pixel(x, y), want) << "at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Gif, Decoding, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame whose transparent index is white, the way the window's pictures
// are made.
Recipe WithTransparentWhite() {
    Recipe s = Simple(14, 10, 8);
    // The entry made white and the index named transparent must be the same one. Palette alone
    // would give entry 1 the colour (37, 108, 154).
    s.globalColours[1] = qRgb(255, 255, 255);
    s.frames[0].transparent = 1;
    return s;
}

TEST(GifTransparency, OpaqueByDefaultTransparentOnlyWhenAsked) {
    const Recipe recipe = WithTransparentWhite();
    // Expected ignores the transparent index, so this is the opaque look of the picture.
    const QImage expected = Expected(recipe);
    const Bytes bytes = Build(recipe).bytes;
    gif::TGIFImage picture;
    Decode(picture, bytes);
    ASSERT_FALSE(picture.Transparent());

    // The argument only says what to expect; the caller must set the picture's state first. A
    // failed ASSERT leaves just this lambda, so the later checks still run.
    auto check = [&](bool seeThrough) {
        const QImage canvas = DrawnOn(picture, expected.size(), QPoint(0, 0));
        int whites = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                // Transparency is judged by index, not by colour. The screen width serves as the
                // row length because the frame is as wide as the screen.
                const bool transparentPixel = recipe.frames[0].indexes[static_cast<std::size_t>(y * recipe.screenWidth + x)] == 1;
                whites += transparentPixel;
                const QRgb want = seeThrough && transparentPixel ? kSentinel : expected.pixel(x, y);
                ASSERT_EQ(canvas.pixel(x, y), want) << (seeThrough ? "transparent" : "opaque") << " at " << x << "," << y;
            }
        // Without at least one such pixel both modes would look the same and the check would prove
        // nothing.
        EXPECT_GT(whites, 0);
    };
    check(false);
    picture.SetTransparent(true);
    check(true);
    // Switching back shows that the transparent drawing did not change the decoded pixels.
    picture.SetTransparent(false);
    check(false);

    // The setting may come before the bytes.
    gif::TGIFImage early;
    early.SetTransparent(true);
    Decode(early, bytes);
    // Had decoding reset the setting, this drawing would be the opaque one and equal to expected.
    EXPECT_NE(DrawnOn(early, expected.size(), QPoint(0, 0)), expected);
}

TEST(GifFrames, LaterFramesAreNotShown) {
    Recipe recipe = Simple(10, 6, 8);
    Frame second = WholeFrame(10, 6, 8);
    // The seed of 5 changes each index, since adding 5 modulo 8 never gives the same value: pixel
    // (0, 0) is 0 in the first frame and 5 in the second. Expected looks at the first frame only.
    second.indexes = giftest::Pattern(10, 6, 8, 5);
    recipe.frames.push_back(second);
    gif::TGIFImage picture;
    Decode(picture, Build(recipe).bytes);
    EXPECT_EQ(picture.Image().convertToFormat(QImage::Format_RGB32), Expected(recipe));
}

TEST(GifRegistry, ClassNameAndExtensionGiveTheGifDecoder) {
    const Recipe recipe = Simple(6, 4, 4);
    const Bytes bytes = Build(recipe).bytes;
    // This test registers nothing itself, so the decoder must already be in the list when it runs.
    auto& formats = vcl::TFileFormatsList::Instance();
    for (const auto* factory : {formats.FindClassName("TGIFImage"), formats.FindExt("gif")}) {
        ASSERT_NE(factory, nullptr);
        std::unique_ptr<vcl::TGraphic> graphic = (*factory)();
        ASSERT_NE(dynamic_cast<gif::TGIFImage*>(graphic.get()), nullptr);
        // The bytes are read through the base class, as a caller would who knows only the class
        // name or extension.
        graphic->ReadData(bytes.data(), bytes.size());
        EXPECT_EQ(graphic->Width(), 6);
        EXPECT_EQ(graphic->Height(), 4);
    }
}

// Bad bytes: each must raise EReadError with a message, and leave a picture
// that was read before as it was.
struct BadCase {
    const char* name;
    Bytes bytes;
};

std::vector<BadCase> BadCases() {
    const giftest::Built good = Build(Simple(8, 8, 4));
    const std::size_t screen = 6;                   // logical screen width, height
    const std::size_t image = good.firstImageDescriptor;  // 0x2C, left, top, width, height, flags
    // The descriptor's separator, four 16-bit fields and flags take 10 bytes. The code size
    // follows at once only because this recipe has no local colour table.
    const std::size_t lzw = image + 10;              // minimum code size, then the data blocks
    // Each case changes its own copy of the good file, so the cases do not affect one another.
    auto patched = [&](auto change) {
        Bytes b = good.bytes;
        change(b);
        return b;
    };
    std::vector<BadCase> cases;
    cases.push_back({"Empty", {}});
    {
        Bytes garbage;
        std::uint32_t state = 12345;
        // A fixed start value and arithmetic modulo 2^32 give the same 200 bytes on every run.
        for (int i = 0; i < 200; ++i) garbage.push_back(static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24));
        cases.push_back({"Garbage", garbage});
    }
    cases.push_back({"OtherFormat", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13}});
    // Byte 4 is the middle of the version, so "GIF89a" becomes "GIF88a".
    cases.push_back({"UnknownVersion", patched([](Bytes& b) { b[4] = '8'; })});
    // The signature takes 6 bytes and the screen descriptor 7. The flags still promise a colour
    // table, which is cut off.
    cases.push_back({"HeaderOnly", Bytes(good.bytes.begin(), good.bytes.begin() + 13)});
    {
        Recipe none = Simple(8, 8, 4);
        none.frames.clear();
        cases.push_back({"NoFrame", Build(none).bytes});
    }
    {
        Recipe s = WithTransparentWhite();
        const giftest::Built b = Build(s);
        // Build notes the descriptor's offset after writing the control block, so this part keeps
        // that block and ends just before the frame.
        Bytes onlyExtension(b.bytes.begin(), b.bytes.begin() + static_cast<std::ptrdiff_t>(b.firstImageDescriptor));
        onlyExtension.push_back(0x3b);
        cases.push_back({"ExtensionButNoFrame", onlyExtension});
    }
    {
        // The encoder insists on a table, so the global one is cut out after.
        Bytes b = Build(Simple(8, 8, 2)).bytes;
        // The top bit of byte 10 announces the global table. The bit and the 2 * 3 bytes of the
        // table at offset 13 have to go together, or the table would be read as blocks.
        b[10] &= 0x7f;
        b.erase(b.begin() + 13, b.begin() + 13 + 6);
        cases.push_back({"NoColourTable", b});
    }
    cases.push_back({"ZeroScreenWidth", patched([&](Bytes& b) { giftest::PutLe16(b, screen, 0); })});
    cases.push_back({"ZeroScreenHeight", patched([&](Bytes& b) { giftest::PutLe16(b, screen + 2, 0); })});
    cases.push_back({"HugeScreen", patched([&](Bytes& b) {
                         giftest::PutLe16(b, screen, 65535);
                         giftest::PutLe16(b, screen + 2, 65535);
                     })});
    // 20000 by 8 is only 160,000 pixels, so the length of the side has to be the reason for
    // refusal.
    cases.push_back({"ScreenSideOverLimit", patched([&](Bytes& b) { giftest::PutLe16(b, screen, 20000); })});
    // Here each side is well below the 20000 of the case above, but the area is 81 million pixels.
    cases.push_back({"ScreenAreaOverLimit", patched([&](Bytes& b) {
                         giftest::PutLe16(b, screen, 9000);
                         giftest::PutLe16(b, screen + 2, 9000);
                     })});
    cases.push_back({"ZeroFrameWidth", patched([&](Bytes& b) { giftest::PutLe16(b, image + 5, 0); })});
    cases.push_back({"HugeFrame", patched([&](Bytes& b) {
                         giftest::PutLe16(b, image + 5, 60000);
                         giftest::PutLe16(b, image + 7, 60000);
                     })});
    // A frame of 8 by 4000 needs 32,000 pixels, while the data still holds 64.
    cases.push_back({"FrameLargerThanItsData", patched([&](Bytes& b) { giftest::PutLe16(b, image + 7, 4000); })});
    // GIF codes have at most 12 bits and start one bit wider than this field, so 12 leaves no
    // room.
    cases.push_back({"LzwCodeSizeOutOfRange", patched([&](Bytes& b) { b.at(lzw) = 12; })});
    cases.push_back({"CorruptLzwData", patched([&](Bytes& b) {
                         // The loop spares the code size and the block length in front, and the
                         // block terminator and trailer at the end. Only the codes are damaged,
                         // not the block structure.
                         for (std::size_t i = lzw + 2; i < b.size() - 2; ++i) b[i] = 0xff;
                     })});
    return cases;
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadBytes : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadBytes, RaiseReadErrorAndKeepThePicture) {
    gif::TGIFImage picture;
    // The picture to be kept is 5 by 3, so even the size would give away a partial replacement by
    // an 8 by 8 file.
    Decode(picture, Build(Simple(5, 3, 4)).bytes);
    const QImage before = picture.Image();
    const Bytes& bytes = GetParam().bytes;
    try {
        // The empty case passes a null pointer with size 0 on purpose.
        picture.ReadData(bytes.empty() ? nullptr : bytes.data(), bytes.size());
        // Reached only if ReadData returns normally. An exception of another type is not caught
        // below and also fails the test.
        FAIL() << "no error";
    } catch (const vcl::EReadError& e) {
        EXPECT_FALSE(e.Message().empty());
    }
    EXPECT_EQ(picture.Image(), before);
}

INSTANTIATE_TEST_SUITE_P(Gif, BadBytes, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GifTruncated, EveryCutBeforeTheEndOfTheFrameFails) {
    const Recipe recipe = WithTransparentWhite();
    const Bytes bytes = Build(recipe).bytes;
    // Only the trailer may go: the first frame is complete without it.
    for (std::size_t cut = 0; cut + 1 < bytes.size(); ++cut) {
        // The longest part tried lacks two bytes, the frame's block terminator and the trailer.
        // The shortest is empty.
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        gif::TGIFImage picture;
        EXPECT_THROW(picture.ReadData(part.data(), part.size()), vcl::EReadError) << "cut at " << cut;
    }
    gif::TGIFImage picture;
    picture.ReadData(bytes.data(), bytes.size() - 1);
    EXPECT_EQ(picture.Image().convertToFormat(QImage::Format_RGB32), Expected(recipe));
}

}  // namespace
