/*
 * Turns shapes, placements, bitmaps and actions into the bytes of an SWF file. BitWriter gathers
 * packed bits and little-endian numbers; the Write functions add records to it, and the tag
 * functions build a body and pass it to Tag for its header. ShapeBuilder instead queues its
 * records and writes them in Build, because the width of the style indices must be known before
 * the first one is written. Movie joins finished tags behind the file header and may compress
 * them. Tags are kept in the order given, so definitions before uses and the closing End are up to
 * the caller.
 */
#include "tools/makeswf/SwfWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace swfw {

// Counts up to the highest set bit: 5 takes 3 bits and 0 takes none.
int UBits(std::uint32_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

int SBits(std::int64_t v) {
    // The complement gives a negative number the same size as its non-negative partner: -8 becomes
    // 7, so both fit in 4 bits with the sign. 0 and -1 take 1 bit.
    if (v < 0) v = ~v;
    return UBits(static_cast<std::uint32_t>(v)) + 1;
}

// Writes the highest bit first. A new byte starts as zero, so just the ones have to be set: UB(5,
// 3) on an empty writer leaves 0xA0 with 3 bits used. Bits of the value above the width are
// dropped, and a width of 0 writes nothing.
void BitWriter::UB(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        if (bitsUsed_ == 0) out_.push_back(0);
        if ((value >> i) & 1u) out_.back() |= static_cast<std::uint8_t>(0x80u >> bitsUsed_);
        bitsUsed_ = (bitsUsed_ + 1) % 8;
    }
}

void BitWriter::SB(std::int64_t value, int bits) {
    // Keeps the low bits of the two's complement form: -3 in 4 bits is 1101. Width 32 has its own
    // mask because shifting a 32-bit one by 32 is undefined.
    UB(static_cast<std::uint32_t>(value) & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u)), bits);
}

// The unused bits of the last byte are already zero, so forgetting the position is enough to pad
// it. Calling it again changes nothing.
void BitWriter::Align() { bitsUsed_ = 0; }
void BitWriter::U8(std::uint8_t v) {
    // Without this a byte pushed in the middle of a bit field would leave bitsUsed_ counting in
    // the wrong byte.
    Align();
    out_.push_back(v);
}
// Low byte first, so 0x1234 is stored as 34 12; U32 builds on the same order. Bit fields run the
// other way, highest bit first.
void BitWriter::U16(std::uint16_t v) {
    U8(v & 0xFF);
    U8(v >> 8);
}
void BitWriter::U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
}
void BitWriter::Append(const Bytes& b) {
    Align();
    out_.insert(out_.end(), b.begin(), b.end());
}
void BitWriter::CString(const std::string& s) {
    Align();
    out_.insert(out_.end(), s.begin(), s.end());
    out_.push_back(0);
}
// Refers to the live buffer: later writes show through it, and Take empties it.
const Bytes& BitWriter::Data() {
    Align();
    return out_;
}
Bytes BitWriter::Take() {
    Align();
    Bytes b = std::move(out_);
    // A moved-from vector has no promised content; clearing it makes the writer ready for reuse.
    out_.clear();
    return b;
}

Matrix Matrix::Translate(std::int32_t x, std::int32_t y) {
    Matrix m;
    m.tx = x;
    m.ty = y;
    return m;
}
Matrix Matrix::Scale(double sx, double sy, std::int32_t x, std::int32_t y) {
    Matrix m;
    m.sx = sx;
    m.sy = sy;
    m.tx = x;
    m.ty = y;
    return m;
}
// Here r0 carries x into y and r1 carries y into x. A positive angle turns clockwise on screen, as
// y points down: a quarter turn takes (1, 0) to (0, 1).
Matrix Matrix::Rotate(double radians, double scale, std::int32_t x, std::int32_t y) {
    Matrix m;
    m.sx = std::cos(radians) * scale;
    m.sy = std::cos(radians) * scale;
    m.r0 = std::sin(radians) * scale;
    m.r1 = -std::sin(radians) * scale;
    m.tx = x;
    m.ty = y;
    return m;
}

// All four values share one width, stored in front of them in 5 bits. A stage of 0 to 3860 needs
// 13 bits each, 57 in all, padded to 8 bytes. A width given by the caller is used even if it cuts
// values short.
void WriteRect(BitWriter& w, std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax, int bits) {
    if (bits < 0) bits = std::max({SBits(xmin), SBits(xmax), SBits(ymin), SBits(ymax)});
    w.Align();
    w.UB(static_cast<std::uint32_t>(bits), 5);
    w.SB(xmin, bits);
    w.SB(xmax, bits);
    w.SB(ymin, bits);
    w.SB(ymax, bits);
    w.Align();
}

// To 16.16 fixed point: 1500 / 16384 becomes 6000.
static std::int32_t Fixed(double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); }

void WriteMatrix(BitWriter& w, const Matrix& m) {
    w.Align();
    // A scale of 1 in both directions is what a reader assumes when the flag is 0. If one differs,
    // both are written, at a shared width.
    bool scale = m.sx != 1 || m.sy != 1;
    w.UB(scale, 1);
    if (scale) {
        int bits = std::max(SBits(Fixed(m.sx)), SBits(Fixed(m.sy)));
        w.UB(static_cast<std::uint32_t>(bits), 5);
        w.SB(Fixed(m.sx), bits);
        w.SB(Fixed(m.sy), bits);
    }
    bool rotate = m.r0 != 0 || m.r1 != 0;
    w.UB(rotate, 1);
    if (rotate) {
        int bits = std::max(SBits(Fixed(m.r0)), SBits(Fixed(m.r1)));
        w.UB(static_cast<std::uint32_t>(bits), 5);
        w.SB(Fixed(m.r0), bits);
        w.SB(Fixed(m.r1), bits);
    }
    // The translation has no flag bit, so zero is expressed as width 0, after which SB writes
    // nothing. SBits alone would ask for 1 bit each. An identity matrix thus fits in one zero
    // byte.
    int bits = (m.tx == 0 && m.ty == 0) ? 0 : std::max(SBits(m.tx), SBits(m.ty));
    w.UB(static_cast<std::uint32_t>(bits), 5);
    w.SB(m.tx, bits);
    w.SB(m.ty, bits);
    w.Align();
}

void WriteColorXform(BitWriter& w, const ColorXform& c, bool withAlpha) {
    w.Align();
    int channels = withAlpha ? 4 : 3;
    int bits = 1;
    for (int i = 0; i < channels; ++i) {
        // Only the groups that will be written may widen the field. An unchanged multiplier of 256
        // already takes 10 bits.
        if (c.hasMul) bits = std::max(bits, SBits(c.mul[i]));
        if (c.hasAdd) bits = std::max(bits, SBits(c.add[i]));
    }
    // The flag for additions comes first, yet the multipliers are written before the additions;
    // the format wants both orders.
    w.UB(c.hasAdd, 1);
    w.UB(c.hasMul, 1);
    w.UB(static_cast<std::uint32_t>(bits), 4);
    if (c.hasMul)
        for (int i = 0; i < channels; ++i) w.SB(c.mul[i], bits);
    if (c.hasAdd)
        for (int i = 0; i < channels; ++i) w.SB(c.add[i], bits);
    w.Align();
}

// The code sits above a 6-bit length, so ShowFrame, code 1 with no body, is 40 00. The value 0x3F
// announces a 32-bit length, which is why bodies of 63 bytes and more take the long form. A
// claimed length alters the header alone: the body is still written whole.
Bytes Tag(std::uint16_t code, const Bytes& body, bool forceLong, std::int64_t claimedLength) {
    BitWriter w;
    std::uint32_t length = claimedLength >= 0 ? static_cast<std::uint32_t>(claimedLength)
                                              : static_cast<std::uint32_t>(body.size());
    if (!forceLong && length < 0x3F) {
        w.U16(static_cast<std::uint16_t>((code << 6) | length));
    } else {
        w.U16(static_cast<std::uint16_t>((code << 6) | 0x3F));
        w.U32(length);
    }
    w.Append(body);
    return w.Take();
}

Fill Fill::SolidColor(Rgba c) {
    Fill f;
    f.color = c;
    return f;
}
Fill Fill::LinearGradient(Matrix m, Gradient g) {
    Fill f;
    f.type = Linear;
    f.matrix = m;
    f.gradient = std::move(g);
    return f;
}
Fill Fill::RadialGradient(Matrix m, Gradient g) {
    Fill f = LinearGradient(m, std::move(g));
    f.type = Radial;
    return f;
}
Fill Fill::BitmapFill(std::uint16_t id, Matrix m, bool clipped) {
    Fill f;
    f.type = clipped ? ClippedBitmap : RepeatBitmap;
    f.bitmap = id;
    f.matrix = m;
    return f;
}

static void WriteColor(BitWriter& w, Rgba c, bool withAlpha) {
    w.U8(c.r);
    w.U8(c.g);
    w.U8(c.b);
    if (withAlpha) w.U8(c.a);
}

ShapeBuilder& ShapeBuilder::Fills(std::vector<Fill> f) {
    fills_ = std::move(f);
    return *this;
}
ShapeBuilder& ShapeBuilder::Lines(std::vector<Line> l) {
    lines_ = std::move(l);
    return *this;
}
// The bounds are not worked out from the edges; the caller must give a box that holds the shape.
ShapeBuilder& ShapeBuilder::Bounds(std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax) {
    bounds_[0] = xmin;
    bounds_[1] = xmax;
    bounds_[2] = ymin;
    bounds_[3] = ymax;
    return *this;
}
ShapeBuilder& ShapeBuilder::Style(int fill0, int fill1, int line) {
    Record r;
    r.kind = Record::Style;
    r.f0 = fill0;
    r.f1 = fill1;
    r.line = line;
    records_.push_back(std::move(r));
    return *this;
}
// A move is stored as absolute coordinates, while lines and curves are stored relative to the pen.
// That is why each of these methods must leave x_ and y_ at its end point.
ShapeBuilder& ShapeBuilder::MoveTo(std::int32_t x, std::int32_t y) {
    Record r;
    r.kind = Record::Move;
    r.a = x;
    r.b = y;
    records_.push_back(std::move(r));
    x_ = x;
    y_ = y;
    return *this;
}
ShapeBuilder& ShapeBuilder::LineTo(std::int32_t x, std::int32_t y) {
    Record r;
    r.kind = Record::Straight;
    r.a = x - x_;
    r.b = y - y_;
    records_.push_back(std::move(r));
    x_ = x;
    y_ = y;
    return *this;
}
// The control point is relative to the pen, but the end point is relative to the control point.
// From (0, -900), CurveTo(150, -150, 900, 0) stores 150, 750, 750, 150.
ShapeBuilder& ShapeBuilder::CurveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y) {
    Record r;
    r.kind = Record::Curve;
    r.a = cx - x_;
    r.b = cy - y_;
    r.c = x - cx;
    r.d = y - cy;
    records_.push_back(std::move(r));
    x_ = x;
    y_ = y;
    return *this;
}
// Indices in later Style calls count from 1 in the new lists. The pen stays where it was.
ShapeBuilder& ShapeBuilder::NewStyles(std::vector<Fill> f, std::vector<Line> l) {
    Record r;
    r.kind = Record::NewStyles;
    r.fills = std::move(f);
    r.lines = std::move(l);
    records_.push_back(std::move(r));
    return *this;
}
// With x0 < x1 and y0 < y1 the path runs clockwise on screen, so fill 1 is the inside. The style
// must be set before the call.
ShapeBuilder& ShapeBuilder::Rect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    return MoveTo(x0, y0).LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).LineTo(x0, y0);
}

// The tags DefineShape, DefineShape2 and DefineShape3; a version other than 1 or 2 counts as the
// last.
std::uint16_t ShapeBuilder::TagCode() const { return version_ == 1 ? 2 : version_ == 2 ? 22 : 32; }

void ShapeBuilder::WriteStyles(BitWriter& w, const std::vector<Fill>& fills, const std::vector<Line>& lines) const {
    // Shape colours have an alpha byte from version 3 on; before that it is left out.
    bool alpha = version_ >= 3;
    // The byte 0xFF marks a 16-bit count, so 255 itself needs the long form: 254 is FE, 255 is FF
    // FF 00.
    if (fills.size() >= 0xFF && version_ >= 2) {
        w.U8(0xFF);
        w.U16(static_cast<std::uint16_t>(fills.size()));
    } else {
        w.U8(static_cast<std::uint8_t>(fills.size()));
    }
    for (const Fill& f : fills) {
        w.U8(f.type);
        switch (f.type) {
        case Fill::Solid: WriteColor(w, f.color, alpha); break;
        case Fill::Linear:
        case Fill::Radial:
            WriteMatrix(w, f.matrix);
            // Spread mode and interpolation mode, both at their default of 0, share a byte with
            // the number of stops: three stops give 03.
            w.UB(0, 2);
            w.UB(0, 2);
            w.UB(static_cast<std::uint32_t>(f.gradient.stops.size()), 4);
            for (const auto& [ratio, color] : f.gradient.stops) {
                w.U8(ratio);
                WriteColor(w, color, alpha);
            }
            break;
        // Both bitmap types end here. Their matrix maps bitmap pixels to twips, so a scale of 20
        // shows them at natural size.
        default:
            w.U16(f.bitmap);
            WriteMatrix(w, f.matrix);
        }
    }
    if (lines.size() >= 0xFF) {
        w.U8(0xFF);
        w.U16(static_cast<std::uint16_t>(lines.size()));
    } else {
        w.U8(static_cast<std::uint8_t>(lines.size()));
    }
    for (const Line& l : lines) {
        w.U16(l.width);
        WriteColor(w, l.color, alpha);
    }
}

// Covers the style count and also any larger index in use, so that an index past the count is
// written uncut: one style with index 5 gives 3 bits. A kept style (-1) counts as 0.
static int IndexBits(std::size_t count, const std::vector<int>& used) {
    int bits = UBits(static_cast<std::uint32_t>(count));
    for (int u : used) bits = std::max(bits, UBits(static_cast<std::uint32_t>(std::max(u, 0))));
    return bits;
}

// Goes over the records twice, first to measure the index widths of each style set, then to write.
// The records are kept, so a second call with another id gives the same shape again.
Bytes ShapeBuilder::Build(std::uint16_t id) {
    BitWriter w;
    w.U16(id);
    WriteRect(w, bounds_[0], bounds_[1], bounds_[2], bounds_[3]);
    // Index widths per style set, wide enough for every index written in it.
    std::vector<std::pair<int, int>> widths;
    {
        std::size_t fc = fills_.size(), lc = lines_.size();
        std::vector<int> fu, lu;
        for (const Record& r : records_) {
            if (r.kind == Record::NewStyles) {
                // A new set closes the one before it, whose widths can now be settled; the
                // counting then starts afresh.
                widths.push_back({IndexBits(fc, fu), IndexBits(lc, lu)});
                fc = r.fills.size();
                lc = r.lines.size();
                fu.clear();
                lu.clear();
            } else if (r.kind == Record::Style) {
                fu.push_back(r.f0);
                fu.push_back(r.f1);
                lu.push_back(r.line);
            }
        }
        // The last set has no record to close it. This also makes widths[0] exist for a shape with
        // no records.
        widths.push_back({IndexBits(fc, fu), IndexBits(lc, lu)});
    }
    std::size_t set = 0;
    WriteStyles(w, fills_, lines_);
    int fillBits = widths[0].first, lineBits = widths[0].second;
    w.UB(static_cast<std::uint32_t>(fillBits), 4);
    w.UB(static_cast<std::uint32_t>(lineBits), 4);
    for (const Record& r : records_) {
        switch (r.kind) {
        // A 0 for a non-edge record, then five flags: new styles, line, fill 1, fill 0, move. The
        // indices follow in the opposite order, fill 0 first. At least one index must be 0 or
        // more, since six zero bits mean the end of the shape.
        case Record::Style:
            w.UB(0, 1);
            w.UB(0, 1);
            w.UB(r.line >= 0, 1);
            w.UB(r.f1 >= 0, 1);
            w.UB(r.f0 >= 0, 1);
            w.UB(0, 1);
            if (r.f0 >= 0) w.UB(static_cast<std::uint32_t>(r.f0), fillBits);
            if (r.f1 >= 0) w.UB(static_cast<std::uint32_t>(r.f1), fillBits);
            if (r.line >= 0) w.UB(static_cast<std::uint32_t>(r.line), lineBits);
            break;
        case Record::Move: {
            int bits = std::max(SBits(r.a), SBits(r.b));
            w.UB(0, 1);
            w.UB(0b00001, 5);
            w.UB(static_cast<std::uint32_t>(bits), 5);
            w.SB(r.a, bits);
            w.SB(r.b, bits);
            break;
        }
        case Record::Straight: {
            // The stored width is 2 less than the real one, hence the minimum of 2. A side of 640
            // twips takes 11 bits and stores 9.
            int bits = std::max({SBits(r.a), SBits(r.b), 2});
            w.UB(1, 1);
            w.UB(1, 1);
            w.UB(static_cast<std::uint32_t>(bits - 2), 4);
            // A slanted line writes both distances. A straight one writes a flag for vertical and
            // a single distance; a line of no length goes out as vertical with 0.
            if (r.a != 0 && r.b != 0) {
                w.UB(1, 1);
                w.SB(r.a, bits);
                w.SB(r.b, bits);
            } else if (r.a == 0) {
                w.UB(0, 1);
                w.UB(1, 1);
                w.SB(r.b, bits);
            } else {
                w.UB(0, 1);
                w.UB(0, 1);
                w.SB(r.a, bits);
            }
            break;
        }
        case Record::Curve: {
            // Four distances at one width; unlike lines, curves have no shorter form.
            int bits = std::max({SBits(r.a), SBits(r.b), SBits(r.c), SBits(r.d), 2});
            w.UB(1, 1);
            w.UB(0, 1);
            w.UB(static_cast<std::uint32_t>(bits - 2), 4);
            w.SB(r.a, bits);
            w.SB(r.b, bits);
            w.SB(r.c, bits);
            w.SB(r.d, bits);
            break;
        }
        case Record::NewStyles:
            // Moves on to the widths measured for this set before anything of it is written. The
            // records that follow use them, and the reader finds them right after the new styles.
            ++set;
            fillBits = widths[set].first;
            lineBits = widths[set].second;
            w.UB(0, 1);
            w.UB(0b10000, 5);
            WriteStyles(w, r.fills, r.lines);
            w.UB(static_cast<std::uint32_t>(fillBits), 4);
            w.UB(static_cast<std::uint32_t>(lineBits), 4);
            break;
        }
    }
    w.UB(0, 6);  // end of shape
    return w.Take();
}

// The flags tell the reader which fields follow, so each test is made twice and the fields must
// keep this order. In the demo the star's first placement has flags 0x0E, and its later colour
// changes 0x09.
Bytes PlaceObject2::Build() const {
    BitWriter w;
    std::uint8_t flags = 0;
    if (move) flags |= 0x01;
    if (character >= 0) flags |= 0x02;
    if (hasMatrix) flags |= 0x04;
    if (hasColor) flags |= 0x08;
    if (!name.empty()) flags |= 0x20;
    if (clipDepth >= 0) flags |= 0x40;
    w.U8(flags);
    w.U16(depth);
    if (character >= 0) w.U16(static_cast<std::uint16_t>(character));
    if (hasMatrix) WriteMatrix(w, matrix);
    if (hasColor) WriteColorXform(w, color, true);
    if (!name.empty()) w.CString(name);
    if (clipDepth >= 0) w.U16(static_cast<std::uint16_t>(clipDepth));
    return Tag(26, w.Take());
}

// The older record has no flags: the matrix is always there, and the character comes before the
// depth, the reverse of PlaceObject2.
Bytes PlaceObject1(std::uint16_t character, std::uint16_t depth, const Matrix& m) {
    BitWriter w;
    w.U16(character);
    w.U16(depth);
    WriteMatrix(w, m);
    return Tag(4, w.Take());
}

// The depth is enough, as it holds one object at a time.
Bytes RemoveObject2(std::uint16_t depth) {
    BitWriter w;
    w.U16(depth);
    return Tag(28, w.Take());
}

Bytes SetBackground(Rgba c) {
    BitWriter w;
    WriteColor(w, c, false);
    return Tag(9, w.Take());
}

Bytes ShowFrame() { return Tag(1, {}); }
Bytes End() { return Tag(0, {}); }
Bytes FrameLabel(const std::string& label) {
    BitWriter w;
    w.CString(label);
    return Tag(43, w.Take());
}

// Actions with codes below 0x80 are a single byte; from 0x80 on a 16-bit length and data follow.
Bytes ActStop() { return {0x07}; }
Bytes ActPlay() { return {0x06}; }
Bytes ActNextFrame() { return {0x04}; }
Bytes ActPreviousFrame() { return {0x05}; }
Bytes ActGotoFrame(std::uint16_t frame) {
    // Frames count from 0 here: frame 10 is 81 02 00 0A 00.
    return {0x81, 2, 0, static_cast<std::uint8_t>(frame & 0xFF), static_cast<std::uint8_t>(frame >> 8)};
}
Bytes ActGotoLabel(const std::string& label) {
    BitWriter w;
    w.U8(0x8C);
    // The length includes the closing zero, so "start" gives 6.
    w.U16(static_cast<std::uint16_t>(label.size() + 1));
    w.CString(label);
    return w.Take();
}
Bytes DoAction(const std::vector<Bytes>& actions) {
    Bytes body = Concat(actions);
    body.push_back(0);
    return Tag(12, body);
}

// The End added here closes the sprite's own timeline, so the tags passed in must not bring one.
// The frame count is written as given and should equal the number of ShowFrame tags among them.
Bytes DefineSprite(std::uint16_t id, std::uint16_t frames, const std::vector<Bytes>& tags) {
    BitWriter w;
    w.U16(id);
    w.U16(frames);
    w.Append(Concat(tags));
    w.Append(End());
    return Tag(39, w.Take(), true);
}

Bytes Compress(const Bytes& data, int level) {
    // The bound is zlib's worst case for this input, so the buffer is large enough; compress2 then
    // replaces size with the length really used, and the buffer is cut to it.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::runtime_error("zlib refused the data");
    out.resize(size);
    return out;
}

static Bytes LosslessTag(std::uint16_t code, std::uint16_t id, std::uint8_t format, int width, int height,
                         int tableSize, const Bytes& raw) {
    BitWriter w;
    w.U16(id);
    w.U8(format);
    w.U16(static_cast<std::uint16_t>(width));
    w.U16(static_cast<std::uint16_t>(height));
    // Stored less one so that 256 colours fit in a byte. The colour table itself has to be at the
    // front of raw, because table and pixels are compressed as one stream.
    if (format == 3) w.U8(static_cast<std::uint8_t>(tableSize - 1));
    w.Append(Compress(raw));
    return Tag(code, w.Take(), true);
}

Bytes DefineBitsLossless2(std::uint16_t id, int width, int height, const std::vector<std::uint32_t>& argb) {
    Bytes raw;
    for (std::uint32_t px : argb) {
        unsigned a = px >> 24;
        // Stored premultiplied.
        raw.push_back(static_cast<std::uint8_t>(a));
        // With alpha 230 the colour 0x2060C0 is stored as 28, 86, 173, rounded down. Alpha 0 turns
        // any colour to zero.
        raw.push_back(static_cast<std::uint8_t>(((px >> 16) & 0xFF) * a / 255));
        raw.push_back(static_cast<std::uint8_t>(((px >> 8) & 0xFF) * a / 255));
        raw.push_back(static_cast<std::uint8_t>((px & 0xFF) * a / 255));
    }
    return LosslessTag(36, id, 5, width, height, 0, raw);
}

Bytes DefineBitsLossless(std::uint16_t id, int width, int height, const std::vector<std::uint32_t>& rgb) {
    Bytes raw;
    for (std::uint32_t px : rgb) {
        // Each pixel takes four bytes, the first of them unused; the top byte of the input is
        // ignored.
        raw.push_back(0);
        raw.push_back(static_cast<std::uint8_t>(px >> 16));
        raw.push_back(static_cast<std::uint8_t>(px >> 8));
        raw.push_back(static_cast<std::uint8_t>(px));
    }
    return LosslessTag(20, id, 5, width, height, 0, raw);
}

Bytes DefineBitsLosslessMapped(std::uint16_t id, int width, int height, const std::vector<Rgba>& table,
                               const std::vector<std::uint8_t>& indices, bool withAlpha) {
    Bytes raw;
    for (const Rgba& c : table) {
        raw.push_back(c.r);
        raw.push_back(c.g);
        raw.push_back(c.b);
        if (withAlpha) raw.push_back(c.a);
    }
    // Rows are padded to a multiple of 4 bytes: a width of 5 takes 8, the last 3 zero. The indices
    // passed in have no such padding.
    int stride = (width + 3) / 4 * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x)
            raw.push_back(x < width ? indices[static_cast<std::size_t>(y * width + x)] : 0);
    return LosslessTag(withAlpha ? 36 : 20, id, 3, width, height, static_cast<int>(table.size()), raw);
}

Bytes DefineBitsJpeg2(std::uint16_t id, const Bytes& jpeg) {
    BitWriter w;
    w.U16(id);
    w.Append(jpeg);
    return Tag(21, w.Take(), true);
}

Bytes DefineBitsJpeg3(std::uint16_t id, const Bytes& jpeg, const std::vector<std::uint8_t>& alpha) {
    BitWriter w;
    w.U16(id);
    // The JPEG's length shows the reader where it ends and the compressed alpha, one byte a pixel,
    // begins.
    w.U32(static_cast<std::uint32_t>(jpeg.size()));
    w.Append(jpeg);
    w.Append(Compress(alpha));
    return Tag(35, w.Take(), true);
}

// Walks the segments that follow the two-byte start marker and sorts them: quantization (0xDB) and
// Huffman (0xC4) tables to one side, the rest to the other. It stops at the scan, at a byte that
// is not 0xFF, or when fewer than 4 bytes remain.
JpegParts SplitJpeg(const Bytes& jpeg) {
    JpegParts parts;
    parts.tables = {0xFF, 0xD8};
    parts.image = {0xFF, 0xD8};
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        std::uint8_t marker = jpeg[i + 1];
        std::size_t length = (static_cast<std::size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
        // A segment's length counts its own two bytes but not the marker. At offset 2 a length of
        // 67 ends at 71. The limit keeps a cut-off segment within the data.
        std::size_t end = std::min(jpeg.size(), i + 2 + length);
        Bytes& to = (marker == 0xDB || marker == 0xC4) ? parts.tables : parts.image;
        if (marker == 0xDA) {  // the scan: everything from here on is picture
            parts.image.insert(parts.image.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.end());
            break;
        }
        to.insert(to.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    // The tables need an end marker of their own; the picture's comes along with the bytes copied
    // from the scan.
    parts.tables.push_back(0xFF);
    parts.tables.push_back(0xD9);
    return parts;
}

// DefineBits pictures hold no tables and rely on this tag, which must come before them.
Bytes JpegTables(const Bytes& tables) { return Tag(8, tables, true); }

Bytes DefineBits(std::uint16_t id, const Bytes& image) {
    BitWriter w;
    w.U16(id);
    w.Append(image);
    return Tag(6, w.Take(), true);
}

Bytes Movie(const Header& h, const std::vector<Bytes>& tags) {
    BitWriter body;
    WriteRect(body, 0, h.width, 0, h.height, h.rectBits);
    // The rate is 8.8 fixed point: 8 frames a second is stored as 00 08.
    body.U16(static_cast<std::uint16_t>(std::lround(h.rate * 256.0)));
    body.U16(h.frames);
    body.Append(Concat(tags));
    Bytes rest = body.Take();
    // The length is that of the whole file before compression, so it counts the 8 bytes of
    // signature, version and length itself.
    std::uint32_t length = h.claimedLength >= 0 ? static_cast<std::uint32_t>(h.claimedLength)
                                                : static_cast<std::uint32_t>(rest.size() + 8);
    Bytes out = {static_cast<std::uint8_t>(h.compressed ? 'C' : 'F'), 'W', 'S', static_cast<std::uint8_t>(h.version),
                 static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    // Those first 8 bytes stay uncompressed, so a reader can learn from the first letter whether
    // to unpack the rest.
    Bytes payload = h.compressed ? Compress(rest) : rest;
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace swfw
