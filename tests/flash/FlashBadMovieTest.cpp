// Broken and hostile movies: each loads as far as it is sound, draws and
// plays without harm, and never makes us allocate more than the caps allow.
#include "tests/flash/FlashTestUtil.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>

using namespace flashtest;
using swfw::Matrix;

// The largest single allocation through operator new while a case runs, and
// the most held through it at once: the containers of the reader (frames,
// display commands, styles, shapes, sprites) all allocate that way.
namespace {
std::atomic<std::size_t> g_largest{0};
// Runs on across cases and is never set back: memory held before a case started is still counted
// here, so a case notes the value at its start and measures from there.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

// Lifts `mark` to `value` unless it is already as high. A failed exchange reloads `seen`, so the
// loop ends either with `value` stored or once another thread has stored something at least as
// large.
void Raise(std::atomic<std::size_t>& mark, std::size_t value) {
    std::size_t seen = mark.load(std::memory_order_relaxed);
    while (value > seen && !mark.compare_exchange_weak(seen, value)) {
    }
}
}  // namespace

// Replaces the global operator new of the whole test program, so allocations of the test framework
// and of the cases themselves are counted too; the standard array form ends up here as well. It
// must not allocate through new itself, or it would call itself without end.
void* operator new(std::size_t size) {
    // Records the size asked for, before malloc runs, so a huge request counts even when it is
    // refused.
    Raise(g_largest, size);
    // malloc(0) may return null, which would be taken for a failure below; new must return a real
    // pointer for size 0.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // Counts the usable size of the block, not the size asked for: operator delete can learn only
    // that from a bare pointer, and both sides must use the same measure for g_live to balance.
    std::size_t held = malloc_usable_size(p);
    // fetch_add returns the total before the addition, so `held` is added once more to get the new
    // one.
    Raise(g_peak, g_live.fetch_add(held, std::memory_order_relaxed) + held);
    return p;
}
void operator delete(void* p) noexcept {
    // The size has to be read before free(), after which the pointer may no longer be queried.
    if (p) g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
// The size passed in is ignored: it is the requested one, while g_live counts usable sizes.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t kMiB = 1u << 20;

// The 8 bytes a movie starts with: the signature ('F' plain, 'C' compressed), version 8 and the
// claimed length, lowest byte first. The claim is written as given and need not match what
// follows.
Bytes Header8(char signature, std::uint32_t claimed) {
    return {static_cast<std::uint8_t>(signature), 'W', 'S', 8, static_cast<std::uint8_t>(claimed),
            static_cast<std::uint8_t>(claimed >> 8), static_cast<std::uint8_t>(claimed >> 16),
            static_cast<std::uint8_t>(claimed >> 24)};
}

// The body of a movie (after its 8-byte signature) and a file of it
// compressed, declaring `claimed` bytes.
Bytes Compressed(const Bytes& body, std::uint32_t claimed, int level = 9) {
    // Only the body is compressed; the 8 header bytes stay readable in front of it. `claimed`
    // counts the inflated file with those 8 bytes, not the compressed size.
    Bytes out = Header8('C', claimed);
    Bytes z = swfw::Compress(body, level);
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

// The file with its declared length rewritten.
Bytes Declaring(Bytes file, std::size_t length) {
    // Bytes 4 to 7 hold the length, lowest byte first: 300 (0x12C) becomes 2C 01 00 00. The file
    // must already have its 8 header bytes.
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return file;
}

// Takes everything after the first 8 bytes as it is, so the movie must be an uncompressed one of
// at least that size.
Bytes BodyOf(const Bytes& movie) { return Bytes(movie.begin() + 8, movie.end()); }

// A shape whose single fill is red, used by cases that check what survived.
Bytes RedShape(std::uint16_t id) { return RectShape(id, {230, 20, 20}, 0, 0, 2000, 2000); }

// One row of the tables below: how to build the file, whether Load() must accept it, the memory
// limits, and what to look at afterwards. The bytes are built by a function, so that each file
// exists only while its own case runs.
struct BadCase {
    const char* name;
    std::function<Bytes()> make;
    bool loads;
    std::size_t maxAlloc;  // largest single allocation allowed
    std::function<void(flash::Movie&)> check;
    // Rows that leave this out have no limit on the total, only on the single allocation.
    std::size_t maxPeak = std::numeric_limits<std::size_t>::max();  // the most held at once
};

// GoogleTest finds this by its name and argument type, and prints the row's name in place of the
// raw bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadMovies : public ::testing::TestWithParam<BadCase> {};

// Runs one row: build, reset the marks, load, draw, play, draw again, compare with the limits,
// then the row's own check. A file that is refused goes through the same steps, so an unloaded
// movie must also draw an image and bear Advance().
TEST_P(BadMovies, LoadAsFarAsSoundAndPlayWithoutHarm) {
    const BadCase& c = GetParam();
    Bytes bytes = c.make();
    // The marks are reset after make(), so the memory used to build and compress the file is not
    // charged to the reader. The peak starts from what is already held, `bytes` included, and only
    // the growth is compared.
    g_largest = 0;
    std::size_t start = g_live.load();
    g_peak = start;
    flash::Movie m;
    bool loaded = m.Load(bytes.data(), bytes.size());
    EXPECT_EQ(loaded, c.loads);
    // Whatever loaded plays and draws.
    QImage image = m.RenderImage(QSize(64, 64));
    for (int i = 0; i < 40; ++i) m.Advance();
    image = m.RenderImage(QSize(64, 64));
    EXPECT_FALSE(image.isNull());
    // Read before the row's check runs, so whatever the check allocates does not count against the
    // limit.
    EXPECT_LE(g_largest.load(), c.maxAlloc);
    std::size_t peak = g_peak.load() - start;
    RecordProperty("peak_bytes", std::to_string(peak));
    EXPECT_LE(peak, c.maxPeak) << "held " << peak / kMiB << " MiB at the peak";
    // A row with nullptr here has an empty function: it passes by coming back from loading and
    // playing within its limits.
    if (c.check) c.check(m);
}

// Small files, each with one thing wrong. Most limits are 1 MiB for a single allocation, so a
// reader that trusted a claimed size in the gigabytes would fail the row even if the allocation
// succeeded.
const BadCase kBad[] = {
    {"tag length runs past the end",
     [] {
         Bytes good = MovieOf({RedShape(1), Place(1, 1), swfw::ShowFrame()});
         good.resize(good.size() - 2);  // drop End
         // Ten bytes of body in a tag that declares 1000. It stands where End was, so the reader
         // meets it after one complete frame.
         Bytes broken = swfw::Tag(2, Bytes(10, 0), true, 1000);
         good.insert(good.end(), broken.begin(), broken.end());
         // The file has changed size, so its length is set anew; the tag's own length is then the
         // only one that is wrong.
         return Declaring(good, good.size());
     },
     true, kMiB,
     [](flash::Movie& m) {
         EXPECT_NE(m.FindShape(1), nullptr);
         EXPECT_EQ(m.FrameCount(), 1);
         EXPECT_TRUE(Contains(m.Problems(), "length runs past the end")) << (m.Problems().empty() ? "" : m.Problems()[0]);
         EXPECT_LE(Distance(m.RenderImage(QSize(10, 10)).pixelColor(5, 5), QColor(230, 20, 20)), 2);
     }},
    {"8-byte file claiming 4 GB", [] { return Header8('F', 0xFFFFFFFFu); }, false, 64 * 1024,
     [](flash::Movie& m) { EXPECT_EQ(m.FrameCount(), 0); }},
    {"compressed 8-byte file claiming 4 GB", [] { return Header8('C', 0xFFFFFFFFu); }, false, 64 * 1024, nullptr},
    {"compressed, small, claiming 4 GB",
     [] { return Compressed(BodyOf(MovieOf({RedShape(1), Place(1, 1), swfw::ShowFrame()})), 0xFFFFFFFFu); }, true,
     kMiB, [](flash::Movie& m) { EXPECT_NE(m.FindShape(1), nullptr); }},
    {"compressed stream inflating past its declared length",
     [] {
         Bytes one = BodyOf(MovieOf({RedShape(1), Place(1, 1), swfw::ShowFrame()}));
         one.resize(one.size() - 2);  // up to the first frame's end
         // The declared length includes the 8 header bytes, which are not in `one`. It ends
         // exactly behind the first ShowFrame, so shape 2 and the second frame inflate correctly
         // but lie past it.
         std::size_t declared = one.size() + 8;
         Bytes more = one;
         Bytes second = swfw::Concat({RectShape(2, {0, 0, 255}, 0, 0, 10, 10), swfw::ShowFrame(), swfw::End()});
         more.insert(more.end(), second.begin(), second.end());
         return Compressed(more, static_cast<std::uint32_t>(declared));
     },
     true, kMiB,
     [](flash::Movie& m) {
         EXPECT_EQ(m.Header().bodyLength, m.Header().declaredLength - 8u);
         EXPECT_NE(m.FindShape(1), nullptr);
         EXPECT_EQ(m.FindShape(2), nullptr) << "nothing past the declared length is read";
         EXPECT_EQ(m.FrameCount(), 1);
     }},
    {"compressed stream of zeros far past the absolute cap",
     [] { return Compressed(Bytes(flash::Movie::kMaxBody + 8 * kMiB, 0), 0xFFFFFFFFu, 1); }, true,
     flash::Movie::kMaxBody + kMiB,
     [](flash::Movie& m) { EXPECT_EQ(m.Header().bodyLength, flash::Movie::kMaxBody); }},
    {"compressed stream cut short",
     [] {
         std::vector<Bytes> tags = {RedShape(1), Place(1, 1), swfw::ShowFrame()};
         // Together with the frame above, the whole file has 201 frames. The check therefore wants
         // fewer than 201, which proves the cut was felt, and more than 2, which proves that tags
         // before it were kept.
         for (int i = 0; i < 200; ++i) {
             tags.push_back(MoveTo(1, Matrix::Translate(i * 37 % 1000, i * 91 % 1000)));
             tags.push_back(swfw::ShowFrame());
         }
         swfw::Header h;
         h.compressed = true;
         Bytes file = swfw::Movie(h, tags);
         // Keeps the header and the first half of the compressed bytes; the declared length still
         // describes the whole movie.
         file.resize(8 + (file.size() - 8) / 2);
         return file;
     },
     true, kMiB,
     [](flash::Movie& m) {
         EXPECT_NE(m.FindShape(1), nullptr);
         EXPECT_GT(m.FrameCount(), 2) << "what decoded plays";
         EXPECT_LT(m.FrameCount(), 201);
         EXPECT_TRUE(Contains(m.Problems(), "cut short"));
     }},
    {"fill index past the style count",
     [] {
         swfw::ShapeBuilder s(3);
         // There is one fill, so index 3 of the left half names nothing while index 1 of the right
         // half is valid. In the 20-pixel image column 5 falls in the left half and column 15 in
         // the right.
         s.Bounds(0, 2000, 0, 2000)
             .Fills({swfw::Fill::SolidColor({230, 20, 20})})
             .Style(-1, 3, -1)
             .Rect(0, 0, 1000, 2000)
             .Style(-1, 1, -1)
             .Rect(1000, 0, 2000, 2000);
         return MovieOf({swfw::SetBackground({255, 255, 255}), ShapeTag(s, 1), Place(1, 1), swfw::ShowFrame()});
     },
     true, kMiB,
     [](flash::Movie& m) {
         ASSERT_NE(m.FindShape(1), nullptr);
         EXPECT_TRUE(Contains(m.Problems(), "style index past the style count"));
         QImage img = m.RenderImage(QSize(20, 20));
         EXPECT_EQ(img.pixelColor(5, 10), QColor(255, 255, 255)) << "the bad half stays unfilled";
         EXPECT_LE(Distance(img.pixelColor(15, 10), QColor(230, 20, 20)), 2) << "the good half is drawn";
     }},
    {"shape with thousands of styles and edges",
     [] {
         std::vector<swfw::Fill> fills(5000, swfw::Fill::SolidColor({230, 20, 20}));
         std::vector<swfw::Line> lines(5000, swfw::Line{20, {0, 0, 0}});
         swfw::ShapeBuilder s(3);
         s.Bounds(0, 2000, 0, 2000).Fills(fills).Lines(lines).Style(-1, 5000, 5000).MoveTo(0, 0);
         // The remainders scatter the points but keep them within 0 to 1999: i = 1 gives (1919,
         // 729). The largest product, 5999 * 104729, is about 628 million and still fits an int.
         for (int i = 0; i < 6000; ++i) s.LineTo((i * 7919) % 2000, (i * 104729) % 2000);
         return MovieOf({ShapeTag(s, 1), Place(1, 1), swfw::ShowFrame()});
     },
     true, 4 * kMiB,
     [](flash::Movie& m) {
         ASSERT_NE(m.FindShape(1), nullptr);
         EXPECT_EQ(m.FindShape(1)->fillStyles, 5000u);
         EXPECT_EQ(m.FindShape(1)->edges, 6000u);
     }},
    {"stage with bit count 0",
     [] {
         swfw::Header h;
         // A field of no bits can only mean 0, so width and height have to be 0 as well for the
         // header to be consistent.
         h.rectBits = 0;
         h.width = 0;
         h.height = 0;
         return swfw::Movie(h, {swfw::SetBackground({1, 2, 3}), RedShape(1), Place(1, 1), swfw::ShowFrame(), swfw::End()});
     },
     true, kMiB,
     [](flash::Movie& m) {
         EXPECT_TRUE(m.Header().stage.isEmpty());
         EXPECT_EQ(m.RenderImage(QSize(8, 8)).pixelColor(4, 4), QColor(1, 2, 3)) << "an empty stage: background only";
     }},
    {"stage and matrix with bit count 31",
     [] {
         swfw::Header h;
         h.rectBits = 31;
         // The largest value a signed field of 31 bits holds, 2^30 - 1.
         h.width = 0x3FFFFFFF;
         h.height = 2000;
         swfw::PlaceObject2 p;
         p.character = 1;
         p.depth = 1;
         p.hasMatrix = true;
         // Scales are stored as 16.16 fixed point: 16000 * 65536 is 1,048,576,000, just under
         // 2^30, so it too takes the full 31 bits. The check wants the offset back exactly,
         // neither wrapped nor clamped.
         p.matrix = Matrix::Scale(16000, -16000, -0x3FFFFFFF, 0x3FFFFFFF);
         return swfw::Movie(h, {RedShape(1), p.Build(), swfw::ShowFrame(), swfw::End()});
     },
     true, kMiB,
     [](flash::Movie& m) {
         EXPECT_EQ(m.Header().stage.width(), 0x3FFFFFFF);
         ASSERT_EQ(m.DisplayList().size(), 1u);
         EXPECT_EQ(m.DisplayList()[0].matrix.dx(), -0x3FFFFFFF);
     }},
    {"sprite that places itself",
     [] {
         return MovieOf({RedShape(1), swfw::DefineSprite(5, 2, {Place(1, 1), Place(5, 2), swfw::ShowFrame(),
                                                                 swfw::ShowFrame()}),
                         Place(5, 1), swfw::ShowFrame()});
     },
     true, kMiB,
     [](flash::Movie& m) {
         auto list = m.DisplayList();
         // The main timeline holds only the outer sprite 5; the placement inside it does not
         // appear in this list.
         ASSERT_EQ(list.size(), 1u);
         EXPECT_EQ(list[0].character, 5);
         EXPECT_LE(Distance(m.RenderImage(QSize(10, 10)).pixelColor(5, 5), QColor(230, 20, 20)), 2)
             << "its own content still draws";
     }},
    {"sprites placing each other",
     [] {
         // Sprite 5 names sprite 6 before that is defined, and 6 names 5 in turn, so the loop
         // closes only once both are known. Looking for a sprite that directly contains itself
         // would not find it.
         return MovieOf({RedShape(1), swfw::DefineSprite(5, 1, {Place(6, 1), swfw::ShowFrame()}),
                         swfw::DefineSprite(6, 1, {Place(1, 1), Place(5, 2), swfw::ShowFrame()}), Place(5, 1),
                         swfw::ShowFrame()});
     },
     true, kMiB, nullptr},
    {"sprites multiplying twenty-fold at each level",
     [] {
         std::vector<Bytes> tags = {RedShape(1)};
         // Sprite 10 places shape 1 twenty times, and each later one places its predecessor twenty
         // times: at level 3, sprite 13 places sprite 12. Sprite 17 on the stage thus stands for
         // 20^8, or 25.6 billion, shapes if expanded in full, from a file with only 160 placements
         // inside its sprites.
         for (std::uint16_t level = 0; level < 8; ++level) {
             std::vector<Bytes> body;
             for (std::uint16_t d = 1; d <= 20; ++d) body.push_back(Place(level == 0 ? 1 : 9 + level, d));
             body.push_back(swfw::ShowFrame());
             body.push_back(swfw::ShowFrame());
             tags.push_back(swfw::DefineSprite(10 + level, 2, body));
         }
         tags.push_back(Place(17, 1));
         tags.push_back(swfw::ShowFrame());
         return MovieOf(tags);
     },
     true, 8 * kMiB, nullptr},
    {"GotoFrame 65535",
     [] {
         return MovieOf({RedShape(1), Place(1, 1), swfw::ShowFrame(), swfw::DoAction({swfw::ActGotoFrame(65535)}),
                         swfw::ShowFrame(), swfw::ShowFrame()});
     },
     true, kMiB,
     [](flash::Movie& m) {
         // The jump sits in the second of three frames and points far past the end. Playback must
         // be found stopped on the last frame, whose index is one less than the count.
         EXPECT_EQ(m.CurrentFrame(), m.FrameCount() - 1);
         EXPECT_FALSE(m.Playing());
     }},
    {"frames sending each other round for ever",
     [] {
         // Each frame jumps to the other and plays on, so running the target's actions at once,
         // without a bound, would never return from Advance().
         return MovieOf({swfw::DoAction({swfw::ActGotoFrame(1), swfw::ActPlay()}), swfw::ShowFrame(),
                         swfw::DoAction({swfw::ActGotoFrame(0), swfw::ActPlay()}), swfw::ShowFrame()});
     },
     true, kMiB, nullptr},
    {"frame rate 0",
     [] {
         swfw::Header h;
         h.rate = 0;
         return swfw::Movie(h, {swfw::ShowFrame(), swfw::End()});
     },
     true, kMiB,
     [](flash::Movie& m) {
         // The rate of the file is kept as declared for reporting, while the rate used for playing
         // is raised to the minimum, so that no frame time is derived from 0.
         EXPECT_EQ(m.Header().declaredRate, 0);
         EXPECT_EQ(m.Header().frameRate, flash::Movie::kMinRate);
     }},
    {"bitmap claiming 65535 x 65535 pixels",
     [] {
         swfw::BitWriter w;
         w.U16(3);
         w.U8(5);
         // At 4 bytes a pixel, 65535 x 65535 would take about 17 GB, while the data below inflates
         // to 4000 bytes. The bitmap must be refused before memory for it is taken.
         w.U16(0xFFFF);
         w.U16(0xFFFF);
         w.Append(swfw::Compress(Bytes(4000, 0x55)));
         return MovieOf({swfw::Tag(36, w.Take(), true), swfw::ShowFrame()});
     },
     true, kMiB,
     [](flash::Movie& m) {
         EXPECT_EQ(m.FindBitmap(3), nullptr);
         EXPECT_TRUE(Contains(m.Problems(), "DefineBitsLossless2 3"));
     }},
    {"bitmap whose pixels are cut short",
     [] {
         swfw::BitWriter w;
         w.U16(3);
         w.U8(5);
         w.U16(100);
         w.U16(100);
         // 100 x 100 pixels of 4 bytes are 40000 bytes, all 0xFF, so pixels that were decoded are
         // opaque white. With two thirds of the stream gone the last pixel is not reached, and its
         // alpha of 0 tells it from a decoded one.
         Bytes z = swfw::Compress(Bytes(40000, 0xFF));
         z.resize(z.size() / 3);
         w.Append(z);
         return MovieOf({swfw::Tag(36, w.Take(), true), swfw::ShowFrame()});
     },
     true, kMiB,
     [](flash::Movie& m) {
         ASSERT_NE(m.FindBitmap(3), nullptr);
         EXPECT_EQ(m.FindBitmap(3)->size(), QSize(100, 100));
         EXPECT_EQ(m.FindBitmap(3)->pixelColor(99, 99).alpha(), 0) << "what is missing stays clear";
     }},
    {"JPEG3 whose alpha offset runs past the end",
     [] {
         swfw::BitWriter w;
         w.U16(4);
         // The offset to the alpha data, with only 20 bytes behind it. Added to a position in a
         // signed 32-bit integer it would also overflow.
         w.U32(0x7FFFFFFF);
         w.Append(Bytes(20, 0xFF));
         return MovieOf({swfw::Tag(35, w.Take(), true), swfw::ShowFrame()});
     },
     true, kMiB, [](flash::Movie& m) { EXPECT_EQ(m.FindBitmap(4), nullptr); }},
    {"style count past the record",
     [] {
         swfw::BitWriter w;
         w.U16(1);
         swfw::WriteRect(w, 0, 10, 0, 10);
         // A count of 0xFF means that the real count follows in 16 bits: here 65535 styles, with
         // the tag ending right after.
         w.U8(0xFF);
         w.U16(0xFFFF);
         return MovieOf({swfw::Tag(22, w.Take()), swfw::ShowFrame()});
     },
     true, kMiB,
     [](flash::Movie& m) {
         EXPECT_EQ(m.FindShape(1), nullptr);
         EXPECT_TRUE(Contains(m.Problems(), "DefineShape2 1"));
     }},
    {"not a movie", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}; }, false, 64 * 1024, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, BadMovies, ::testing::ValuesIn(kBad), CaseName);

// Movies of a few megabytes that ask for millions of records. Each keeps what
// came before the point where the reader stopped, plays, and holds no more at
// its peak than its inflated body and the bound on what a movie keeps.

// A compressed movie claiming 4 GB: `before`, then what `next` gives until
// the body holds `size` bytes, then End.
Bytes Flood(const std::vector<Bytes>& before, const std::function<Bytes(int)>& next, std::size_t size) {
    // `next` must never return an empty piece, or the loop would not end. Filling stops at the
    // first piece that does not fit, so the body may stay short of `size` by up to one piece; the
    // 2 in the test keeps room for End.
    Bytes body = BodyOf(MovieOf(before));
    body.resize(body.size() - 2);  // End
    for (int i = 0;; ++i) {
        Bytes more = next(i);
        if (body.size() + more.size() + 2 > size) break;
        body.insert(body.end(), more.begin(), more.end());
    }
    Bytes end = swfw::End();
    body.insert(body.end(), end.begin(), end.end());
    // With 4 GB claimed, the declared length never stops the reader: what ends the reading is the
    // cap on the body, a bound on what is kept, or the data itself.
    return Compressed(body, 0xFFFFFFFFu, 6);
}

Bytes Repeated(const Bytes& unit, std::size_t times) {
    Bytes out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

constexpr std::size_t kFloodBody = flash::Movie::kMaxBody + kMiB;  // inflates to the cap and past it

// The largest allocation of a flood: the inflated body's buffer.
constexpr std::size_t kFloodAlloc = flash::Movie::kMaxBody + kMiB;
// The most a movie of the largest body may hold at once: that body as it
// inflates (its buffer doubles: both at once), and the bound on what it keeps
// with the vector that grows last there twice while it moves.
constexpr std::size_t kBodyAndBound = flash::Movie::kMaxBody * 3 / 2 + flash::Movie::kMaxKept * 3 / 2 + 8 * kMiB;

// A frame showing shape 1 in red, as the first of every flood.
const std::vector<Bytes> kRedFirst = {RedShape(1), Place(1, 1), swfw::ShowFrame()};

// Goes back to frame 0 first, because the case has already advanced the movie 40 times. A failed
// ASSERT leaves only this helper, and the caller's remaining checks still run.
void ExpectRedFirstFrame(flash::Movie& m) {
    ASSERT_NE(m.FindShape(1), nullptr);
    m.GotoFrame(0);
    EXPECT_LE(Distance(m.RenderImage(QSize(10, 10)).pixelColor(5, 5), QColor(230, 20, 20)), 2);
}

// Counts the ids from 1 to `upTo` that have a bitmap; each comparison adds 0 or 1.
std::size_t BitmapsKept(const flash::Movie& m, int upTo) {
    std::size_t n = 0;
    for (int id = 1; id <= upTo; ++id) n += m.FindBitmap(static_cast<std::uint16_t>(id)) != nullptr;
    return n;
}

// Unlike the rows above, each of these also limits the total held at once: many small records pass
// a limit on the single allocation and still add up.
const BadCase kFloods[] = {
    {"ShowFrame flood",
     [] { return Flood(kRedFirst, [](int) { return swfw::ShowFrame(); }, kFloodBody); },
     true, kFloodAlloc,
     [](flash::Movie& m) {
         EXPECT_EQ(m.FrameCount(), flash::Movie::kMaxFrames);
         EXPECT_TRUE(Contains(m.Problems(), "more than 65535 frames"));
         ExpectRedFirstFrame(m);
     },
     // The body as it inflates (its buffer doubles: both at once), and
     // 65535 frames of 80 bytes.
     flash::Movie::kMaxBody * 3 / 2 + 8 * kMiB},
    {"PlaceObject flood",
     [] {
         // Changes the object at depth 1 without giving it anything new, so the picture stays the
         // same while each record still has to be read. No ShowFrame follows, so all of them
         // gather in one frame and the limit on frames does not help; the bound on what is kept
         // must.
         swfw::PlaceObject2 p;
         p.depth = 1;
         p.move = true;
         Bytes move = p.Build();
         return Flood(kRedFirst, [&](int) { return move; }, kFloodBody);
     },
     true, kFloodAlloc,
     [](flash::Movie& m) {
         EXPECT_TRUE(Contains(m.Problems(), "the rest dropped"));
         ExpectRedFirstFrame(m);
     },
     kBodyAndBound},
    {"DefineShape with 65535 fill styles",
     [] {
         swfw::BitWriter w;
         w.U16(0);  // the id, set for each copy
         swfw::WriteRect(w, 0, 2000, 0, 2000);
         w.U8(0xFF);
         w.U16(65535);
         // At 5 bytes a style this table takes 327,675 bytes, and the edges below add 52 bits
         // each, about 213,000 bytes. One shape is thus some 540 KB, and about 93 of them fit into
         // the 48 MiB of this flood.
         for (int i = 0; i < 65535; ++i) {
             w.U8(0x00);  // solid
             for (std::uint8_t channel : {20, 20, 230, 255}) w.U8(channel);
         }
         w.U8(0);  // no line styles
         // Each style that an edge can name (an index has 15 bits at most)
         // fills an edge of its own, so every one of them is kept.
         w.UB(15, 4);
         // Fill indexes take 15 bits and line indexes none, as there are no line styles.
         w.UB(0, 4);
         for (int i = 1; i <= 32767; ++i) {
             w.UB(0b000100, 6);  // a style change: fill 1
             w.UB(static_cast<std::uint32_t>(i), 15);
             w.UB(0b11, 2);  // a straight edge, both deltas, 12 bits each
             // The bit count of an edge is stored less 2, so 10 stands for the 12 bits used for
             // each delta.
             w.UB(12 - 2, 4);
             w.UB(1, 1);
             // Odd edges go by (100, 50) and even ones come back, so the pen swings between two
             // points and stays inside the bounds however many edges follow.
             w.SB(i % 2 ? 100 : -100, 12);
             w.SB(i % 2 ? 50 : -50, 12);
         }
         w.UB(0, 6);  // end of shape
         Bytes body = w.Take();
         return Flood(kRedFirst,
                      [&](int i) {
                          // Writes the id over the first two bytes of the shared body, lowest byte
                          // first: i = 0 makes shape 2, after the red shape 1, and i = 254 makes
                          // 256, stored as 00 01.
                          body[0] = static_cast<std::uint8_t>(i + 2);
                          body[1] = static_cast<std::uint8_t>((i + 2) >> 8);
                          return swfw::Tag(32, body, true);  // DefineShape3
                      },
                      48 * kMiB);
     },
     true, kFloodAlloc,
     [](flash::Movie& m) {
         ASSERT_NE(m.FindShape(2), nullptr);
         EXPECT_EQ(m.FindShape(2)->fillStyles, 65535u);
         // The declared count of styles is reported whole, but there is one drawing operation for
         // each of the 32767 styles an edge names.
         EXPECT_EQ(m.FindShape(2)->ops.size(), 32767u);
         // The file holds more than 60 of these shapes, so a missing shape 60 shows that the bound
         // took effect, not that the data ended.
         EXPECT_EQ(m.FindShape(60), nullptr);
         EXPECT_TRUE(Contains(m.Problems(), "the rest dropped"));
         ExpectRedFirstFrame(m);
     },
     kBodyAndBound},
    {"sprites of 65535 frames, each placing the one before",
     [] {
         // A ShowFrame tag is 2 bytes, so each sprite carries 131,070 bytes of them. They are
         // built once and copied into every sprite.
         const Bytes frames = Repeated(swfw::ShowFrame(), 65535);
         auto sprite = [&](std::uint16_t id, std::uint16_t inner) {
             swfw::BitWriter w;
             w.U16(id);
             w.U16(65535);
             w.Append(Place(inner, 1));
             w.Append(frames);
             w.Append(swfw::End());
             return swfw::Tag(39, w.Take(), true);
         };
         // Sprite 2 places shape 1 and stands on the stage; the flood goes on with sprite 3
         // placing 2, sprite 4 placing 3 and so on. Only sprite 2 is ever placed on the main
         // timeline, so dropping later ones leaves the picture red.
         std::vector<Bytes> before = {RedShape(1), sprite(2, 1), Place(2, 1), swfw::ShowFrame()};
         return Flood(
             before,
             [&](int i) { return sprite(static_cast<std::uint16_t>(i + 3), static_cast<std::uint16_t>(i + 2)); },
             kFloodBody);
     },
     true, kFloodAlloc,
     [](flash::Movie& m) {
         ASSERT_NE(m.FindSprite(2), nullptr);
         EXPECT_EQ(m.FindSprite(2)->frames.size(), 65535u);
         ASSERT_NE(m.FindSprite(3), nullptr);
         EXPECT_EQ(m.FindSprite(400), nullptr);
         EXPECT_TRUE(Contains(m.Problems(), "the rest dropped"));
         EXPECT_LE(Distance(m.RenderImage(QSize(10, 10)).pixelColor(5, 5), QColor(230, 20, 20)), 2);
     },
     kBodyAndBound},
    {"bitmaps of 16 MiB each from a few kilobytes",
     [] {
         // 2048 x 2048, colour-mapped: all zeros, so each squeezes to ~4 KB.
         Bytes pixels = swfw::Compress(Bytes(2048 * 2048 + 3, 0));
         return Flood(kRedFirst,
                      [&](int i) {
                          swfw::BitWriter w;
                          w.U16(static_cast<std::uint16_t>(i + 2));
                          w.U8(3);
                          w.U16(2048);
                          w.U16(2048);
                          // The number of colours less one: a table of a single colour, whose 3
                          // bytes are the extra 3 in `pixels` before the 2048 * 2048 indexes.
                          w.U8(0);
                          w.Append(pixels);
                          return swfw::Tag(20, w.Take(), true);
                      },
                      4 * kMiB);
     },
     true, kFloodAlloc,
     [](flash::Movie& m) {
         // At about 4 KB each, 4 MiB of file hold around a thousand bitmaps, so looking up to id
         // 2000 covers them all.
         std::size_t kept = BitmapsKept(m, 2000);
         EXPECT_GE(kept, 1u);
         // Kept at 4 bytes a pixel, one bitmap is 16 MiB; the bound divided by that is the most
         // that may survive.
         EXPECT_LE(kept, flash::Movie::kMaxKept / (2048 * 2048 * 4));
         EXPECT_TRUE(Contains(m.Problems(), "the rest dropped"));
         ExpectRedFirstFrame(m);
     },
     // Their pixels are no operator new's: the check counts what is kept.
     kBodyAndBound},
};

INSTANTIATE_TEST_SUITE_P(Floods, BadMovies, ::testing::ValuesIn(kFloods), CaseName);

}  // namespace
