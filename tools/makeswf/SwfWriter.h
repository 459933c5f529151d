// A writer of SWF movies: bit-packed records, tags, shapes and the file
// header. It writes exactly what it is told, sound or not, so that it can make
// broken movies as well as the demo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace swfw {

using Bytes = std::vector<std::uint8_t>;

// Bits needed to hold a value as an unsigned or a signed bit field.
int UBits(std::uint32_t v);
int SBits(std::int64_t v);

class BitWriter {
public:
    void UB(std::uint32_t value, int bits);
    void SB(std::int64_t value, int bits);
    void Align();
    void U8(std::uint8_t v);
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void Append(const Bytes& b);
    void CString(const std::string& s);
    const Bytes& Data();  // aligned first
    Bytes Take();

private:
    Bytes out_;
    int bitsUsed_ = 0;  // in the last byte, 0 when aligned
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Matrix {
    double sx = 1, sy = 1, r0 = 0, r1 = 0;  // scale and rotate/skew as in the format
    std::int32_t tx = 0, ty = 0;          // twips
    static Matrix Translate(std::int32_t x, std::int32_t y);
    static Matrix Scale(double sx, double sy, std::int32_t x = 0, std::int32_t y = 0);
    static Matrix Rotate(double radians, double scale, std::int32_t x, std::int32_t y);
};

struct ColorXform {
    // Multipliers in 8.8 (256 = unchanged), additions in 0..255 units.
    std::int32_t mul[4] = {256, 256, 256, 256};
    std::int32_t add[4] = {0, 0, 0, 0};
    bool hasMul = false, hasAdd = false;
};

// bits < 0: the fewest that hold every value.
void WriteRect(BitWriter& w, std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax,
               int bits = -1);
void WriteMatrix(BitWriter& w, const Matrix& m);
void WriteColorXform(BitWriter& w, const ColorXform& c, bool withAlpha);

// A tag record: short form when it fits, unless `forceLong`. `claimedLength`
// >= 0 writes that length in place of the true one.
Bytes Tag(std::uint16_t code, const Bytes& body, bool forceLong = false, std::int64_t claimedLength = -1);

struct Gradient {
    std::vector<std::pair<std::uint8_t, Rgba>> stops;
};

struct Fill {
    enum Type : std::uint8_t { Solid = 0x00, Linear = 0x10, Radial = 0x12, RepeatBitmap = 0x40,
                               ClippedBitmap = 0x41 };
    Type type = Solid;
    Rgba color;
    Matrix matrix;
    Gradient gradient;
    std::uint16_t bitmap = 0;
    static Fill SolidColor(Rgba c);
    static Fill LinearGradient(Matrix m, Gradient g);
    static Fill RadialGradient(Matrix m, Gradient g);
    static Fill BitmapFill(std::uint16_t id, Matrix m, bool clipped = false);
};

struct Line {
    std::uint16_t width = 20;
    Rgba color;
};

// Shape records in drawing order. Style indices are 1-based, 0 for none;
// indices are written as given, even past the style count.
class ShapeBuilder {
public:
    explicit ShapeBuilder(int version) : version_(version) {}
    ShapeBuilder& Fills(std::vector<Fill> f);
    ShapeBuilder& Lines(std::vector<Line> l);
    ShapeBuilder& Bounds(std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax);
    ShapeBuilder& Style(int fill0, int fill1, int line);  // -1 keeps a style as it is
    ShapeBuilder& MoveTo(std::int32_t x, std::int32_t y);
    ShapeBuilder& LineTo(std::int32_t x, std::int32_t y);
    ShapeBuilder& CurveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y);
    // A new set of styles for what follows (shape versions 2 and 3).
    ShapeBuilder& NewStyles(std::vector<Fill> f, std::vector<Line> l);
    ShapeBuilder& Rect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    // The body of a DefineShape tag of this builder's version with id `id`.
    Bytes Build(std::uint16_t id);
    std::uint16_t TagCode() const;

private:
    struct Record {
        enum Kind { Style, Move, Straight, Curve, NewStyles };
        Kind kind = Style;
        int f0 = -1, f1 = -1, line = -1;
        std::int32_t a = 0, b = 0, c = 0, d = 0;
        std::vector<Fill> fills;
        std::vector<Line> lines;
    };
    void WriteStyles(BitWriter& w, const std::vector<Fill>& f, const std::vector<Line>& l) const;
    int version_;
    std::vector<Fill> fills_;
    std::vector<Line> lines_;
    std::int32_t bounds_[4] = {0, 0, 0, 0};
    std::vector<Record> records_;
    std::int32_t x_ = 0, y_ = 0;
};

struct PlaceObject2 {
    std::uint16_t depth = 1;
    bool move = false;
    int character = -1;
    bool hasMatrix = false;
    Matrix matrix;
    bool hasColor = false;
    ColorXform color;
    int clipDepth = -1;
    std::string name;
    Bytes Build() const;
};

Bytes PlaceObject1(std::uint16_t character, std::uint16_t depth, const Matrix& m);
Bytes RemoveObject2(std::uint16_t depth);
Bytes SetBackground(Rgba c);
Bytes ShowFrame();
Bytes End();
Bytes FrameLabel(const std::string& label);

// Frame actions; DoAction wraps a list of them (and the end marker).
Bytes ActStop();
Bytes ActPlay();
Bytes ActNextFrame();
Bytes ActPreviousFrame();
Bytes ActGotoFrame(std::uint16_t frame);
Bytes ActGotoLabel(const std::string& label);
Bytes DoAction(const std::vector<Bytes>& actions);

Bytes DefineSprite(std::uint16_t id, std::uint16_t frames, const std::vector<Bytes>& tags);

// Bitmaps: ARGB pixels (not premultiplied), row by row.
Bytes DefineBitsLossless2(std::uint16_t id, int width, int height, const std::vector<std::uint32_t>& argb);
Bytes DefineBitsLossless(std::uint16_t id, int width, int height, const std::vector<std::uint32_t>& rgb);
// Colour-mapped (format 3): a table of colours and one index a pixel.
Bytes DefineBitsLosslessMapped(std::uint16_t id, int width, int height, const std::vector<Rgba>& table,
                               const std::vector<std::uint8_t>& indices, bool withAlpha);
Bytes DefineBitsJpeg2(std::uint16_t id, const Bytes& jpeg);
Bytes DefineBitsJpeg3(std::uint16_t id, const Bytes& jpeg, const std::vector<std::uint8_t>& alpha);
// A whole JPEG split into its coding tables and the rest, as DefineBits
// with JPEGTables store it.
struct JpegParts {
    Bytes tables, image;
};
JpegParts SplitJpeg(const Bytes& jpeg);
Bytes JpegTables(const Bytes& tables);
Bytes DefineBits(std::uint16_t id, const Bytes& image);

Bytes Compress(const Bytes& data, int level = 9);

struct Header {
    bool compressed = false;
    int version = 8;
    std::int32_t width = 3860, height = 3860;  // twips
    double rate = 12;
    std::uint16_t frames = 1;
    int rectBits = -1;
    std::int64_t claimedLength = -1;  // >= 0 writes it in place of the true length
};

// The whole file: header, then the tags as given (End is not added).
Bytes Movie(const Header& h, const std::vector<Bytes>& tags);

Bytes Concat(const std::vector<Bytes>& parts);

}  // namespace swfw
