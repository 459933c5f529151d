// The committed pictures and icon of the window: their file structure, how
// they decode and draw, and where their labels lie.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/GIFImage.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the committed pictures and the icon at three levels: the bytes as laid out in the file,
// the decoded pixels against Qt's own readers, and the places of the labels. Each test gets its
// bytes from ReadResource, which throws when a file cannot be opened, so a missing resource fails
// the test. Cursor walks the bytes for the hand-written GIF and icon checks, while TGIFImage
// decodes the same GIF bytes for the pixel checks. The tables of cases hold the designed sizes and
// zones, and have to change together with the pictures or the layout.
Bytes ReadResource(const char* name) {
    QFile file(QStringLiteral(OSTREVIN_RESOURCES "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("cannot open ") + name);
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// Reads little-endian fields and fails on any read past the end.
class Cursor {
public:
    // Only a reference is kept, so the bytes must outlive the cursor; a temporary vector would
    // leave it dangling.
    explicit Cursor(const Bytes& bytes) : bytes_(bytes) {}
    int U8() {
        if (pos_ >= bytes_.size()) throw std::runtime_error("read past the end");
        return bytes_[pos_++];
    }
    int U16() { return U8() | (U8() << 8); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | (static_cast<std::uint32_t>(U16()) << 16); }
    std::string Text(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(U8()));
        return s;
    }
    void Skip(std::size_t n) {
        // pos_ never passes the size, so the subtraction cannot go below zero. Comparing pos_ + n
        // with the size instead could wrap around for a huge n.
        if (n > bytes_.size() - pos_) throw std::runtime_error("skip past the end");
        pos_ += n;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    const Bytes& bytes_;
    std::size_t pos_ = 0;
};

// Everything a GIF file says about its own structure, read by hand.
struct GifStructure {
    std::string signature;
    int width = 0, height = 0;
    bool globalTable = false;
    int colourResolution = 0, globalEntries = 0;
    std::vector<QRgb> globalColours;
    int controlBlocks = 0, otherExtensions = 0;
    bool transparentFlag = false;
    // The test of the structure expects other values than these defaults, so a field the parser
    // did not fill cannot pass unnoticed.
    int transparentIndex = -1, delay = -1, disposal = -1;
    int images = 0;
    int left = -1, top = -1, imageWidth = 0, imageHeight = 0;
    // These start as true for the same reason: the pictures must have neither, and only a parsed
    // image descriptor can clear them.
    bool localTable = true, interlaced = true;
    int lzwMinimum = 0;
    bool endsAfterTrailer = false;
};

// Walks the blocks up to the trailer without decoding the pixel data. Blocks of a kind are
// counted, but their fields are overwritten each time, so with several images the last one's
// values remain. A short file, an unknown block or a malformed control block throws.
GifStructure ParseGif(const Bytes& bytes) {
    GifStructure g;
    Cursor in(bytes);
    g.signature = in.Text(6);
    g.width = in.U16();
    g.height = in.U16();
    const int packed = in.U8();
    g.globalTable = packed & 0x80;
    // A packed byte of 0xF7 gives 7 + 1 = 8 bits per colour here and, from its low three bits, 1
    // << (7 + 1) = 256 table entries below.
    g.colourResolution = ((packed >> 4) & 7) + 1;
    in.U8();  // background index
    in.U8();  // aspect
    if (g.globalTable) {
        g.globalEntries = 1 << ((packed & 7) + 1);
        for (int i = 0; i < g.globalEntries; ++i) {
            // Declarators in one declaration are evaluated from left to right, so the three reads
            // follow the file's order of red, green, blue.
            const int r = in.U8(), gr = in.U8(), b = in.U8();
            g.globalColours.push_back(qRgb(r, gr, b));
        }
    }
    auto skipBlocks = [&] {
        // Data comes in blocks of a length byte and that many bytes; a length of 0 ends the chain.
        // The length is read anew after each skip.
        for (int n = in.U8(); n != 0; n = in.U8()) in.Skip(static_cast<std::size_t>(n));
    };
    // Each turn reads at least one byte, so the loop ends at the trailer or with an exception at
    // the end of the data.
    for (;;) {
        const int introducer = in.U8();
        if (introducer == 0x3b) break;
        if (introducer == 0x21) {
            const int label = in.U8();
            if (label == 0xf9) {
                ++g.controlBlocks;
                if (in.U8() != 4) throw std::runtime_error("control block of a wrong size");
                const int flags = in.U8();
                // Bit 0 is the transparency flag and bits 2 to 4 are the disposal method, so flags
                // of 1 mean transparent with disposal 0.
                g.transparentFlag = flags & 1;
                g.disposal = (flags >> 2) & 7;
                g.delay = in.U16();
                g.transparentIndex = in.U8();
                if (in.U8() != 0) throw std::runtime_error("control block not terminated");
            } else {
                ++g.otherExtensions;
                skipBlocks();
            }
        } else if (introducer == 0x2c) {
            ++g.images;
            g.left = in.U16();
            g.top = in.U16();
            g.imageWidth = in.U16();
            g.imageHeight = in.U16();
            const int flags = in.U8();
            g.localTable = flags & 0x80;
            g.interlaced = flags & 0x40;
            // A table of 2^(n+1) entries takes three bytes for each: with n = 7 that is 3 << 8 =
            // 768 bytes.
            if (g.localTable) in.Skip(3u << ((flags & 7) + 1));
            g.lzwMinimum = in.U8();
            skipBlocks();
        } else {
            throw std::runtime_error("unknown block");
        }
    }
    // Read only after the trailer, so bytes appended to the file make this false.
    g.endsAfterTrailer = in.AtEnd();
    return g;
}

// The expected size of one picture. The file name without its extension also serves as the name of
// the test.
struct PictureCase {
    const char* file;
    int width, height;
};

const PictureCase kPictures[] = {
    {"background.gif", 1280, 1024},
    {"start.gif", 650, 504},
    {"menu_kor.gif", 650, 491},
    {"menu_eng.gif", 650, 484},
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.file; }

class Picture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Picture, HasTheDesignedGifStructure) {
    const PictureCase& c = GetParam();
    const GifStructure g = ParseGif(ReadResource(c.file));
    EXPECT_EQ(g.signature, "GIF89a");
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_TRUE(g.globalTable);
    EXPECT_EQ(g.globalEntries, 256);
    EXPECT_EQ(g.colourResolution, 8);
    // Must stop the test on failure, because the next line reads entry 1.
    ASSERT_EQ(g.globalColours.size(), 256u);
    EXPECT_EQ(g.globalColours[1], qRgb(255, 255, 255));
    EXPECT_EQ(g.controlBlocks, 1);
    EXPECT_TRUE(g.transparentFlag);
    // The transparent index is the white entry checked above. The comparison with Qt's reader
    // relies on this when it expects white in place of see-through pixels.
    EXPECT_EQ(g.transparentIndex, 1);
    EXPECT_EQ(g.delay, 0);
    EXPECT_EQ(g.disposal, 0);
    EXPECT_EQ(g.otherExtensions, 0);
    EXPECT_EQ(g.images, 1);
    EXPECT_EQ(g.left, 0);
    EXPECT_EQ(g.top, 0);
    // With offset (0, 0) and the full size the frame covers the screen, so the background colour
    // shows nowhere.
    EXPECT_EQ(g.imageWidth, c.width);
    EXPECT_EQ(g.imageHeight, c.height);
    EXPECT_FALSE(g.localTable);
    EXPECT_FALSE(g.interlaced);
    EXPECT_EQ(g.lzwMinimum, 8);
    EXPECT_TRUE(g.endsAfterTrailer);
}

// Qt's own GIF reader serves as the second opinion: it shows the
// transparent colour as see-through, ours must show it white and every
// other pixel the same.
TEST_P(Picture, DecodesAsAnotherReaderDoesWithWhiteOpaque) {
    const PictureCase& c = GetParam();
    const Bytes bytes = ReadResource(c.file);
    gif::TGIFImage picture;
    picture.ReadData(bytes.data(), bytes.size());
    ASSERT_EQ(picture.Width(), c.width);
    ASSERT_EQ(picture.Height(), c.height);

    QImage reference;
    // Naming the format needs Qt's GIF plugin; without it the test fails here instead of comparing
    // nothing.
    ASSERT_TRUE(reference.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "GIF"));
    reference = reference.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(reference.size(), QSize(c.width, c.height));

    QImage canvas(c.width, c.height, QImage::Format_RGB32);
    // Red stands for unpainted ground. It must not come through in this opaque drawing, but has to
    // appear at the clear pixels of the second one.
    canvas.fill(qRgb(255, 0, 0));
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        picture.Draw(painter, 0, 0);
    }
    QImage seeThrough(canvas.size(), QImage::Format_RGB32);
    seeThrough.fill(qRgb(255, 0, 0));
    // Set only after the first drawing, so the first canvas shows the default mode and both come
    // from one decoding.
    picture.SetTransparent(true);
    {
        QPainter painter(&seeThrough);
        picture.Draw(painter, 0, 0);
    }

    long whites = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const QRgb ref = reference.pixel(x, y);
            const bool clear = qAlpha(ref) == 0;
            whites += clear;
            // The alpha bits are set because pixels of an RGB32 canvas read back with alpha 255.
            const QRgb opaque = clear ? qRgb(255, 255, 255) : ref | 0xff000000u;
            const QRgb shown = clear ? qRgb(255, 0, 0) : opaque;
            ASSERT_EQ(canvas.pixel(x, y), opaque) << x << "," << y;
            ASSERT_EQ(seeThrough.pixel(x, y), shown) << x << "," << y;
        }
    // The pictures with labels are drawn on white, so the opaque drawing
    // matters there.
    if (std::string(c.file) != "background.gif") {
        // More than a quarter of the picture must be clear: for start.gif, 650 * 504 / 4 = 81,900
        // pixels.
        EXPECT_GT(whites, c.width * c.height / 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, Picture, ::testing::ValuesIn(kPictures), [](const auto& info) {
    std::string name = info.param.file;
    // A test name may not contain a dot, so "menu_kor.gif" becomes "menu_kor".
    return name.substr(0, name.find('.'));
});

// The weights add up to 1000, so the result stays within 0 to 255, rounded down. White gives 255,
// pure red 76.
int Luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

TEST(BackgroundPicture, IsLightAndPlain) {
    const Bytes bytes = ReadResource("background.gif");
    gif::TGIFImage picture;
    picture.ReadData(bytes.data(), bytes.size());
    const QImage& image = picture.Image();
    int darkest = 255;
    long long sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int l = Luminance(image.pixel(x, y));
            darkest = std::min(darkest, l);
            sum += l;
        }
    // Text or marks would bring dark pixels; a texture only slight shades.
    EXPECT_GT(darkest, 200);
    // The average catches what the limit on single pixels lets through: an even grey of 210 has no
    // pixel at or below 200, yet is too dark as a whole.
    EXPECT_GT(sum / (image.width() * image.height()), 220);
}

// Each clickable zone of the window lies over a label. The layout moves a
// zone within its picture by dx and by a dy between dyLow and dyHigh.
struct LabelCase {
    const char* name;
    const char* file;
    QRect zone;  // as designed within the picture
    // Both ends of the dy range are included. Where they are equal, as for the start picture, the
    // zone has a single position.
    int dx, dyLow, dyHigh;
};

const LabelCase kLabels[] = {
    {"StartKorean", "start.gif", {298, 381, 144, 29}, 3, 5, 5},
    {"StartEnglish", "start.gif", {465, 381, 147, 29}, 3, 5, 5},
    {"KoreanAll", "menu_kor.gif", {368, 386, 276, 34}, 3, 1, 2},
    {"KoreanMan", "menu_kor.gif", {341, 437, 45, 18}, 3, 1, 2},
    {"KoreanWoman", "menu_kor.gif", {493, 437, 66, 18}, 3, 1, 2},
    {"KoreanChild", "menu_kor.gif", {341, 465, 50, 18}, 3, 1, 2},
    {"KoreanBaby", "menu_kor.gif", {493, 465, 53, 17}, 3, 1, 2},
    {"EnglishAll", "menu_eng.gif", {381, 394, 268, 32}, 3, -2, -1},
    {"EnglishMan", "menu_eng.gif", {429, 437, 40, 16}, 3, -2, -1},
    {"EnglishWoman", "menu_eng.gif", {535, 437, 58, 16}, 3, -2, -1},
    {"EnglishChild", "menu_eng.gif", {429, 456, 46, 16}, 3, -2, -1},
    {"EnglishBaby", "menu_eng.gif", {535, 456, 50, 16}, 3, -2, -1},
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class Label : public ::testing::TestWithParam<LabelCase> {};

// Looks at the decoded picture from both sides: the zone's edges must lie on the drawn area, and
// the dark pixels of the caption must lie inside the zone and near its middle.
TEST_P(Label, LiesBeneathItsZone) {
    const LabelCase& c = GetParam();
    const Bytes bytes = ReadResource(c.file);
    gif::TGIFImage picture;
    picture.ReadData(bytes.data(), bytes.size());
    const QImage& image = picture.Image();
    // As dx is fixed, the union of the two extreme positions covers every one between them.
    // KoreanAll lies at (371, 387) or (371, 388), 276 by 34, which makes a reach of 276 by 35 from
    // (371, 387).
    const QRect reach = c.zone.translated(c.dx, c.dyLow).united(c.zone.translated(c.dx, c.dyHigh));
    // A zone may stick out of its picture: EnglishAll starts at x 384 and is 268 wide, so it ends
    // 2 pixels beyond the width of 650 and is cut to 266.
    const QRect inside = reach & image.rect();
    // With an empty rectangle the edge loops would not run at all and would pass without a check.
    ASSERT_FALSE(inside.isEmpty());

    // The drawn button or label area covers the zone wherever the layout
    // puts it: no pixel of the zone's border shows the picture's white.
    const QRgb white = qRgb(255, 255, 255);
    // QRect's right() and bottom() are the last pixels inside, hence the <= in these loops.
    for (int x = inside.left(); x <= inside.right(); ++x) {
        EXPECT_NE(image.pixel(x, inside.top()), white) << "top edge at x " << x;
        EXPECT_NE(image.pixel(x, inside.bottom()), white) << "bottom edge at x " << x;
    }
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        EXPECT_NE(image.pixel(inside.left(), y), white) << "left edge at y " << y;
        EXPECT_NE(image.pixel(inside.right(), y), white) << "right edge at y " << y;
    }

    // The caption's ink lies within the zone and is centred on it.
    const QRect around = reach.adjusted(-3, -3, 3, 3) & image.rect();
    QRect ink;
    int inked = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (Luminance(image.pixel(x, y)) < 90) {
                // Starting from a null rectangle, the union with the first pixel is that pixel,
                // and each further one widens the box as needed.
                ink |= QRect(x, y, 1, 1);
                ++inked;
            }
    // Stops the test when there is too little ink, since the box and its centre would then mean
    // nothing.
    ASSERT_GT(inked, 10) << "no caption";
    EXPECT_TRUE(inside.contains(ink)) << "ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    // QRectF keeps half pixels that QRect's centre would round: a height of 35 from y 387 has its
    // centre at 404.5. The centre is that of the full reach, not of the part cut to the picture.
    const QPointF centre = QRectF(reach).center(), inkCentre = QRectF(ink).center();
    EXPECT_NEAR(inkCentre.x(), centre.x(), 2.0);
    EXPECT_NEAR(inkCentre.y(), centre.y(), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Resources, Label, ::testing::ValuesIn(kLabels),
                         [](const auto& info) { return std::string(info.param.name); });

// The standard 16-colour palette.
const QRgb kStandard16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
    0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff,
};

// Reads the icon twice, by hand through Cursor and with Qt's reader, and then compares the two
// pixel by pixel. The hand reading depends on the order of the fields, so no read may be left out
// or moved.
TEST(ProgramIcon, OneSixteenColourImageWithMaskThatQtReads) {
    const Bytes bytes = ReadResource("ostrevin.ico");
    Cursor in(bytes);
    EXPECT_EQ(in.U16(), 0);  // reserved
    EXPECT_EQ(in.U16(), 1);  // icon
    ASSERT_EQ(in.U16(), 1);  // images
    EXPECT_EQ(in.U8(), 32);
    EXPECT_EQ(in.U8(), 32);
    EXPECT_EQ(in.U8(), 16);
    EXPECT_EQ(in.U8(), 0);
    EXPECT_EQ(in.U16(), 1);  // planes
    EXPECT_EQ(in.U16(), 4);  // bits per pixel
    const std::uint32_t length = in.U32();
    const std::uint32_t offset = in.U32();
    // The file header takes 6 bytes and the single directory entry 16, so the image follows
    // directly at 22.
    ASSERT_EQ(offset, 22u);
    ASSERT_EQ(offset + length, bytes.size());

    ASSERT_EQ(in.U32(), 40u);  // header size
    EXPECT_EQ(in.U32(), 32u);
    // The height counts both parts, 32 rows of colours and 32 of mask.
    EXPECT_EQ(in.U32(), 64u);  // colour image and mask
    EXPECT_EQ(in.U16(), 1);
    ASSERT_EQ(in.U16(), 4);
    EXPECT_EQ(in.U32(), 0u);  // uncompressed
    // The fields read so far fill 20 of the header's 40 bytes; skipping the other 20 leads to the
    // palette.
    in.Skip(20);
    for (QRgb want : kStandard16) {
        // A palette entry is stored as blue, green, red and a fourth byte, which is read only to
        // move on. Both colours go through qRgb() because the values in kStandard16 carry no
        // alpha.
        const int b = in.U8(), g = in.U8(), r = in.U8();
        in.U8();
        EXPECT_EQ(qRgb(r, g, b), qRgb(qRed(want), qGreen(want), qBlue(want)));
    }
    int colour[32][32], masked[32][32];
    // Rows are stored from the bottom up, two pixels to a byte with the left one in the high half:
    // 0x9c is colour 9, then colour 12. A row takes 16 bytes, a multiple of four, so there is no
    // padding to skip.
    for (int y = 31; y >= 0; --y)
        for (int x = 0; x < 32; x += 2) {
            const int byte = in.U8();
            colour[y][x] = byte >> 4;
            colour[y][x + 1] = byte & 15;
        }
    for (int y = 31; y >= 0; --y)
        for (int x = 0; x < 32; x += 8) {
            const int byte = in.U8();
            // The highest bit is the leftmost pixel: in a byte of 0x80 only the first of the eight
            // pixels is masked. A mask row takes 4 bytes and needs no padding either.
            for (int b = 0; b < 8; ++b) masked[y][x + b] = (byte >> (7 - b)) & 1;
        }
    // Header, entry, image header, palette, colours and mask add up to 6 + 16 + 40 + 64 + 512 +
    // 128 = 766 bytes, and nothing may follow.
    EXPECT_TRUE(in.AtEnd());

    QImage icon;
    ASSERT_TRUE(icon.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "ICO"));
    ASSERT_EQ(icon.size(), QSize(32, 32));
    icon = icon.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0, clear = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = icon.pixel(x, y);
            // A mask bit of 1 means see-through. The colour stored beneath such a pixel is not
            // compared.
            if (masked[y][x]) {
                ++clear;
                EXPECT_EQ(qAlpha(p), 0) << x << "," << y;
            } else {
                ++opaque;
                EXPECT_EQ(qAlpha(p), 255) << x << "," << y;
                // Only the 24 colour bits are compared, as the alpha was checked just before and
                // the palette constants have none.
                EXPECT_EQ(p & 0xffffffu, kStandard16[colour[y][x]]) << x << "," << y;
            }
        }
    // An emblem on a see-through ground.
    EXPECT_EQ(masked[0][0] + masked[0][31] + masked[31][0] + masked[31][31], 4);
    // More than 512 of the 1024 pixels must belong to the emblem.
    EXPECT_GT(opaque, 32 * 32 / 2);
    EXPECT_GT(clear, 0);
}

}  // namespace
