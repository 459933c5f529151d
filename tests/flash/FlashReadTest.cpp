// Each tag the player reads, written by our writer and read back: a table of
// small movies and the values expected of them.
#include "tests/flash/FlashTestUtil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <functional>

using namespace flashtest;
using flash::Action;
using flash::FillStyle;
using flash::Movie;
using swfw::Fill;
using swfw::Matrix;
using swfw::Rgba;
using swfw::ShapeBuilder;

namespace {

// Encodes an image of one flat colour. JPEG is lossy even at quality 95, so tests compare decoded
// pixels within a distance instead of exactly.
Bytes Jpeg(QColor color, int w = 16, int h = 16) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return Bytes(out.begin(), out.end());
}

// One row of the table: make writes the movie's bytes and check holds the expectations. Both are
// functions, so the movie is built inside its own test and not while the table is set up. The
// movie is passed as non-const because a check may move it to another frame.
struct TagCase {
    const char* name;
    std::function<Bytes()> make;
    std::function<void(Movie&)> check;
};

// GoogleTest finds this by argument lookup and prints the name where it would otherwise dump the
// struct's raw bytes.
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class TagTable : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagTable, ReadsValues) {
    const TagCase& c = GetParam();
    // Declared before the movie, so the bytes outlive it.
    Bytes bytes = c.make();
    Movie m;
    // ASSERT keeps a check from running on a movie that did not load.
    ASSERT_TRUE(m.Load(bytes.data(), bytes.size()));
    c.check(m);
}

// Each row stands alone, so order does not matter. Lengths are in twips, twenty to a pixel. Rows
// use ASSERT on a pointer or size before they follow or index it, since a null or short result
// would otherwise crash the whole run.
const TagCase kCases[] = {
    {"plain header",
     [] {
         swfw::Header h;
         h.version = 6;
         h.width = 5500;
         h.height = 4000;
         // The file keeps the rate in 8.8 fixed point, where 12.5 is exactly 12 + 128/256, so it
         // can be compared without a tolerance.
         h.rate = 12.5;
         // Deliberately at odds with the single ShowFrame below, to tell the declared count from
         // the counted one.
         h.frames = 7;
         return swfw::Movie(h, {swfw::ShowFrame(), swfw::End()});
     },
     [](Movie& m) {
         EXPECT_FALSE(m.Header().compressed);
         EXPECT_EQ(m.Header().version, 6);
         EXPECT_EQ(m.Header().stage, QRectF(0, 0, 5500, 4000));
         EXPECT_DOUBLE_EQ(m.Header().declaredRate, 12.5);
         EXPECT_DOUBLE_EQ(m.Header().frameRate, 12.5);
         EXPECT_EQ(m.Header().declaredFrames, 7);
         EXPECT_EQ(m.FrameCount(), 1);  // what the tags hold, not what the header claims
         EXPECT_TRUE(m.Problems().empty());
     }},
    {"compressed header",
     [] {
         swfw::Header h;
         h.compressed = true;
         h.width = 3860;
         h.height = 2000;
         h.rate = 24;
         h.frames = 2;
         return swfw::Movie(h, {swfw::ShowFrame(), swfw::ShowFrame(), swfw::End()});
     },
     [](Movie& m) {
         EXPECT_TRUE(m.Header().compressed);
         EXPECT_EQ(m.Header().stage, QRectF(0, 0, 3860, 2000));
         EXPECT_DOUBLE_EQ(m.Header().frameRate, 24);
         EXPECT_EQ(m.FrameCount(), 2);
         // The first eight bytes, holding signature, version and length, stay uncompressed, and
         // the declared length counts them along with the unpacked body.
         EXPECT_EQ(m.Header().bodyLength, m.Header().declaredLength - 8u);
     }},
    {"SetBackgroundColor",
     [] { return MovieOf({swfw::SetBackground({10, 200, 30}), swfw::ShowFrame()}); },
     [](Movie& m) { EXPECT_EQ(m.Background(), QColor(10, 200, 30)); }},
    {"DefineShape solid fill",
     [] {
         ShapeBuilder s(1);
         // Bounds takes both x values and then both y values, while Rect takes two corners; either
         // way the result starts at (100, 200) and measures 800 by 500. In Style the middle number
         // picks the fill and the last the line, counted from one; a line of -1 draws no stroke.
         s.Bounds(100, 900, 200, 700).Fills({Fill::SolidColor({250, 10, 20})}).Style(-1, 1, -1).Rect(100, 200, 900, 700);
         return MovieOf({ShapeTag(s, 4)});
     },
     [](Movie& m) {
         const flash::Shape* s = m.FindShape(4);
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->bounds, QRectF(100, 200, 800, 500));
         EXPECT_EQ(s->fillStyles, 1u);
         // One edge for each side of the rectangle.
         EXPECT_EQ(s->edges, 4u);
         ASSERT_EQ(s->ops.size(), 1u);
         EXPECT_FALSE(s->ops[0].stroke);
         EXPECT_EQ(s->ops[0].fill.color, QColor(250, 10, 20));  // no alpha before DefineShape3
         EXPECT_EQ(s->ops[0].path.boundingRect(), QRectF(100, 200, 800, 500));
     }},
    {"DefineShape2 with a second style set",
     [] {
         ShapeBuilder s(2);
         s.Bounds(0, 1000, 0, 1000).Fills({Fill::SolidColor({1, 2, 3})}).Style(-1, 1, -1).Rect(0, 0, 500, 500);
         // Style numbers start over with the new set: fill 2 now means (7, 8, 9), the second of
         // this list, although it is the third fill in the shape. The totals still run across both
         // sets, giving 1 + 2 = 3 fills.
         s.NewStyles({Fill::SolidColor({4, 5, 6}), Fill::SolidColor({7, 8, 9})}, {{40, {9, 9, 9}}})
             .Style(-1, 2, 1)
             .Rect(500, 500, 1000, 1000);
         return MovieOf({ShapeTag(s, 1)});
     },
     [](Movie& m) {
         const flash::Shape* s = m.FindShape(1);
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->fillStyles, 3u);
         EXPECT_EQ(s->lineStyles, 1u);
         ASSERT_EQ(s->ops.size(), 3u);  // fill of the first set, then fill and stroke of the second
         EXPECT_EQ(s->ops[0].fill.color, QColor(1, 2, 3));
         EXPECT_EQ(s->ops[1].fill.color, QColor(7, 8, 9));
         EXPECT_EQ(s->ops[1].path.boundingRect(), QRectF(500, 500, 500, 500));
         EXPECT_TRUE(s->ops[2].stroke);
         EXPECT_EQ(s->ops[2].line.width, 40);
     }},
    {"DefineShape3 linear gradient with alpha",
     [] {
         ShapeBuilder s(3);
         s.Bounds(0, 1000, 0, 1000)
             .Fills({Fill::LinearGradient(Matrix::Scale(0.5, 0.25, 300, 400),
                                          {{{0, {255, 0, 0, 128}}, {255, {0, 0, 255, 255}}}})})
             .Style(-1, 1, -1)
             .Rect(0, 0, 1000, 1000);
         return MovieOf({ShapeTag(s, 2)});
     },
     [](Movie& m) {
         const flash::Shape* s = m.FindShape(2);
         ASSERT_NE(s, nullptr);
         ASSERT_EQ(s->ops.size(), 1u);
         const FillStyle& f = s->ops[0].fill;
         EXPECT_EQ(f.kind, FillStyle::Kind::Linear);
         // Both 0.5 and 0.25 are exact in the file's 16.16 fixed point, so the matrices can be
         // compared for equality.
         EXPECT_EQ(f.matrix, QTransform(0.5, 0, 0, 0.25, 300, 400));
         ASSERT_EQ(f.stops.size(), 2u);
         EXPECT_EQ(f.stops[0].second, QColor(255, 0, 0, 128));
         // Stop positions are stored from 0 to 255 and read back as a fraction, so 255 becomes
         // 1.0.
         EXPECT_DOUBLE_EQ(f.stops[1].first, 1.0);
     }},
    {"radial gradient with rotation",
     [] {
         ShapeBuilder s(2);
         s.Bounds(0, 100, 0, 100)
             .Fills({Fill::RadialGradient(Matrix::Rotate(0.5, 0.1, -20, 30), {{{64, {1, 1, 1}}}})})
             .Style(-1, 1, -1)
             .Rect(0, 0, 100, 100);
         return MovieOf({ShapeTag(s, 2)});
     },
     [](Movie& m) {
         ASSERT_NE(m.FindShape(2), nullptr);
         const FillStyle& f = m.FindShape(2)->ops.at(0).fill;
         EXPECT_EQ(f.kind, FillStyle::Kind::Radial);
         // The turn is 0.5 radians at a scale of 0.1, so m11 is about 0.0878 and m12 about 0.0479.
         // Fixed point rounds these in steps of 1/65536, well inside the tolerance. The minus sign
         // on m21 is what pins the direction of the turn.
         EXPECT_NEAR(f.matrix.m11(), std::cos(0.5) * 0.1, 1e-4);
         EXPECT_NEAR(f.matrix.m12(), std::sin(0.5) * 0.1, 1e-4);
         EXPECT_NEAR(f.matrix.m21(), -std::sin(0.5) * 0.1, 1e-4);
         EXPECT_EQ(f.matrix.dx(), -20);
         EXPECT_EQ(f.matrix.dy(), 30);
         // A single stop at 64 is kept as it is, at about 0.251, and not moved to either end.
         EXPECT_NEAR(f.stops.at(0).first, 64 / 255.0, 1e-9);
     }},
    {"bitmap fill and line style",
     [] {
         ShapeBuilder s(3);
         // The final true asks for a bitmap that is not repeated, which is why the check expects
         // repeat to be false. No bitmap 9 exists in this movie: the shape only records the id, so
         // it still reads.
         s.Bounds(0, 100, 0, 100)
             .Fills({Fill::BitmapFill(9, Matrix::Scale(20, 20), true)})
             .Lines({{75, {1, 2, 3, 4}}})
             .Style(-1, 1, 1)
             .Rect(0, 0, 100, 100);
         return MovieOf({ShapeTag(s, 3)});
     },
     [](Movie& m) {
         const flash::Shape* s = m.FindShape(3);
         ASSERT_NE(s, nullptr);
         // Fill and outline come out as two operations, the fill first so that the line lies on
         // top.
         ASSERT_EQ(s->ops.size(), 2u);
         EXPECT_EQ(s->ops[0].fill.kind, FillStyle::Kind::Bitmap);
         EXPECT_EQ(s->ops[0].fill.bitmapId, 9);
         EXPECT_FALSE(s->ops[0].fill.repeat);
         EXPECT_EQ(s->ops[0].fill.matrix, QTransform::fromScale(20, 20));
         EXPECT_TRUE(s->ops[1].stroke);
         EXPECT_EQ(s->ops[1].line.width, 75);
         EXPECT_EQ(s->ops[1].line.color, QColor(1, 2, 3, 4));
     }},
    {"DefineBitsLossless 24-bit",
     [] { return MovieOf({swfw::DefineBitsLossless(5, 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0, 0xFFFFFF})}); },
     [](Movie& m) {
         const QImage* b = m.FindBitmap(5);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->size(), QSize(3, 2));
         EXPECT_EQ(b->pixelColor(1, 0), QColor(0, 255, 0));
         // Pixels are listed row by row, so with a width of 3 the fourth value, 0x123456, opens
         // the second row.
         EXPECT_EQ(b->pixelColor(0, 1), QColor(0x12, 0x34, 0x56));
     }},
    {"DefineBitsLossless colour-mapped, odd width",
     [] {
         // Six indices make two rows of 3 bytes, each stored as 4. A reader that did not skip the
         // pad byte would take it for pixel (0, 1) and shift the rest of the row.
         return MovieOf({swfw::DefineBitsLosslessMapped(6, 3, 2, {{10, 20, 30}, {200, 100, 50}}, {0, 1, 0, 1, 1, 0},
                                                         false)});
     },
     [](Movie& m) {
         const QImage* b = m.FindBitmap(6);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->pixelColor(1, 0), QColor(200, 100, 50));
         EXPECT_EQ(b->pixelColor(0, 1), QColor(200, 100, 50));  // rows padded to four bytes
         EXPECT_EQ(b->pixelColor(2, 1), QColor(10, 20, 30));
     }},
    {"DefineBitsLossless2 with alpha",
     [] { return MovieOf({swfw::DefineBitsLossless2(7, 2, 1, {0x80FF0000, 0xFF00FF00})}); },
     [](Movie& m) {
         const QImage* b = m.FindBitmap(7);
         ASSERT_NE(b, nullptr);
         QColor half = b->pixelColor(0, 0);
         EXPECT_EQ(half.alpha(), 0x80);
         // The format stores colour already multiplied by alpha, so dividing it out again can be a
         // few levels off. The opaque pixel below has no such loss and is compared exactly.
         EXPECT_NEAR(half.red(), 255, 3);
         EXPECT_EQ(b->pixelColor(1, 0), QColor(0, 255, 0));
     }},
    {"DefineBitsJPEG2",
     [] { return MovieOf({swfw::DefineBitsJpeg2(8, Jpeg(QColor(240, 120, 30), 20, 10))}); },
     [](Movie& m) {
         const QImage* b = m.FindBitmap(8);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->size(), QSize(20, 10));
         // Sampled in the middle of the 20 by 10 image, with a margin for JPEG loss.
         EXPECT_LE(Distance(b->pixelColor(10, 5), QColor(240, 120, 30)), 8);
     }},
    {"DefineBitsJPEG3 with its alpha",
     [] {
         // One alpha value per pixel, row by row: the top row is opaque, the bottom row reads 0,
         // 0, 64, 64. Pixel (3, 1) is the eighth value, so its 64 also shows that the row width is
         // right.
         return MovieOf({swfw::DefineBitsJpeg3(8, Jpeg(QColor(20, 220, 30), 4, 2), {255, 255, 255, 255, 0, 0, 64, 64})});
     },
     [](Movie& m) {
         const QImage* b = m.FindBitmap(8);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->pixelColor(0, 0).alpha(), 255);
         EXPECT_EQ(b->pixelColor(0, 1).alpha(), 0);
         EXPECT_EQ(b->pixelColor(3, 1).alpha(), 64);
     }},
    {"DefineBits with JPEGTables",
     [] {
         // Cuts one JPEG into its tables and its image data. Neither half decodes alone, so a
         // correct colour shows that the reader joined the two tags.
         swfw::JpegParts parts = swfw::SplitJpeg(Jpeg(QColor(30, 60, 230), 8, 8));
         return MovieOf({swfw::JpegTables(parts.tables), swfw::DefineBits(3, parts.image)});
     },
     [](Movie& m) {
         const QImage* b = m.FindBitmap(3);
         ASSERT_NE(b, nullptr);
         EXPECT_LE(Distance(b->pixelColor(4, 4), QColor(30, 60, 230)), 8);
     }},
    {"PlaceObject, PlaceObject2 with colour transform",
     [] {
         swfw::PlaceObject2 p;
         p.depth = 7;
         p.character = 1;
         p.hasColor = true;
         p.color.hasMul = true;
         p.color.hasAdd = true;
         // Multipliers are in 8.8 fixed point, so 128 reads back as 128/256 = 0.5. The added term
         // stays in colour levels, so -20 comes back as -20, and a channel left alone keeps a
         // multiplier of 1.
         p.color.mul[3] = 128;
         p.color.add[0] = -20;
         // The same character is placed twice; the depth, not the character, tells the two entries
         // apart.
         return MovieOf({RectShape(1, {1, 1, 1}, 0, 0, 10, 10),
                         swfw::PlaceObject1(1, 3, Matrix::Scale(2, 0.5, 100, -50)), p.Build(), swfw::ShowFrame()});
     },
     [](Movie& m) {
         auto list = m.DisplayList();
         ASSERT_EQ(list.size(), 2u);
         EXPECT_EQ(list[0].depth, 3);
         EXPECT_EQ(list[0].matrix, QTransform(2, 0, 0, 0.5, 100, -50));
         EXPECT_EQ(list[1].depth, 7);
         EXPECT_DOUBLE_EQ(list[1].color.mul[3], 0.5);
         EXPECT_DOUBLE_EQ(list[1].color.add[0], -20);
         EXPECT_DOUBLE_EQ(list[1].color.mul[0], 1.0);
     }},
    {"RemoveObject and RemoveObject2",
     [] {
         swfw::BitWriter remove1;
         // Tag 5 carries the character and then the depth, so this removes character 1 at depth 2.
         // RemoveObject2 carries the depth alone.
         remove1.U16(1);
         remove1.U16(2);
         return MovieOf({RectShape(1, {1, 1, 1}, 0, 0, 10, 10), Place(1, 1), Place(1, 2), Place(1, 3),
                         swfw::ShowFrame(), swfw::Tag(5, remove1.Take()), swfw::RemoveObject2(3), swfw::ShowFrame()});
     },
     [](Movie& m) {
         // Read before any GotoFrame: a freshly loaded movie already stands on its first frame
         // with all three placed.
         EXPECT_EQ(m.DisplayList().size(), 3u);
         // Frames count from zero, so 1 is the second frame, where both removals have been
         // applied.
         m.GotoFrame(1);
         auto list = m.DisplayList();
         ASSERT_EQ(list.size(), 1u);
         EXPECT_EQ(list[0].depth, 1);
     }},
    {"FrameLabel and DoAction",
     [] {
         // The label and the actions follow the first ShowFrame, so they belong to the second
         // frame, index 1. Frame 300 does not fit in one byte, which makes the reader use both
         // bytes of the number. The raw bytes at the end are a push with a one-byte body.
         return MovieOf({swfw::ShowFrame(), swfw::FrameLabel("here"),
                         swfw::DoAction({swfw::ActStop(), swfw::ActPlay(), swfw::ActNextFrame(), swfw::ActPreviousFrame(),
                                         swfw::ActGotoFrame(300), swfw::ActGotoLabel("there"), Bytes{0x96, 1, 0, 0}}),
                         swfw::ShowFrame()});
     },
     [](Movie& m) {
         EXPECT_EQ(m.RootTimeline().labels.at("here"), 1);
         EXPECT_EQ(m.RootTimeline().frames.at(1).label, "here");
         const auto& a = m.RootTimeline().frames.at(1).actions;
         ASSERT_EQ(a.size(), 6u);  // the push of a value is a script, not a frame action
         EXPECT_EQ(a[0].kind, Action::Kind::Stop);
         EXPECT_EQ(a[1].kind, Action::Kind::Play);
         EXPECT_EQ(a[2].kind, Action::Kind::NextFrame);
         EXPECT_EQ(a[3].kind, Action::Kind::PreviousFrame);
         EXPECT_EQ(a[4].kind, Action::Kind::GotoFrame);
         EXPECT_EQ(a[4].frame, 300);
         EXPECT_EQ(a[5].label, "there");
     }},
    {"DefineSprite with its own timeline",
     [] {
         // The sprite's tags sit inside its own tag, with three ShowFrames of its own, while the
         // root has one. Shape 1 is defined outside and ahead of the sprite that places it.
         return MovieOf({RectShape(1, {1, 1, 1}, 0, 0, 10, 10),
                         swfw::DefineSprite(2, 3, {Place(1, 1), swfw::ShowFrame(), swfw::FrameLabel("b"),
                                                   swfw::ShowFrame(), swfw::RemoveObject2(1), swfw::ShowFrame()}),
                         Place(2, 1), swfw::ShowFrame()});
     },
     [](Movie& m) {
         const flash::Timeline* t = m.FindSprite(2);
         ASSERT_NE(t, nullptr);
         EXPECT_EQ(t->declaredFrames, 3);
         EXPECT_EQ(t->frames.size(), 3u);
         EXPECT_EQ(t->labels.at("b"), 1);
         // Removals are kept as commands of their frame; the third frame's first command is the
         // one taking depth 1 away.
         EXPECT_TRUE(t->frames[2].commands.at(0).remove);
         auto list = m.DisplayList();
         ASSERT_EQ(list.size(), 1u);
         // The placed sprite starts on its own first frame, whatever the root is showing.
         EXPECT_EQ(list[0].spriteFrame, 0);
     }},
    {"unknown tags and long headers skipped",
     [] {
         // A short tag header holds lengths up to 62, so the 90-byte tag needs the long form, and
         // tag 9 is forced into it with only three bytes. If a length were misread, the following
         // tags would be cut at the wrong place and the background or frame count below would come
         // out wrong.
         return MovieOf({swfw::Tag(777, Bytes(90, 0xAB)), swfw::Tag(9, {1, 2, 3}, true), swfw::Tag(14, Bytes(5, 0)),
                         swfw::ShowFrame()});
     },
     [](Movie& m) {
         EXPECT_EQ(m.Background(), QColor(1, 2, 3));
         EXPECT_EQ(m.FrameCount(), 1);
         EXPECT_TRUE(m.Problems().empty());
     }},
};

// CaseName supplies the suffix of each test's name. GoogleTest wants these unique and without
// spaces or punctuation, so two rows must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Tags, TagTable, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
