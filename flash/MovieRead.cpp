// Reading a movie file: the header, then every tag from a reader bounded to
// exactly that tag's length, so a damaged record can spoil only itself.
#include "flash/BitReader.h"
#include "flash/Inflate.h"
#include "flash/Movie.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace flash {
namespace {

// Bitmaps larger than this (in pixels) are refused before any pixel is
// allocated: 64 MiB of 32-bit pixels.
constexpr std::uint64_t kMaxPixels = 16u << 20;

// What the containers of the reader spend on one entry of a map beside the
// entry itself, roughly.
constexpr std::size_t kNode = 64;
// What sorting one edge into the outlines of its styles takes while a shape
// is read: its places in the lists by style and in the index of edge starts.
constexpr std::size_t kSortPerEdge = 128;

// Runs `f` when it goes out of scope.
template <class F>
struct OnExit {
    F f;
    ~OnExit() { f(); }
};
template <class F>
OnExit(F) -> OnExit<F>;

std::size_t PathBytes(const QPainterPath& path) {
    return static_cast<std::size_t>(path.elementCount()) * sizeof(QPainterPath::Element);
}

enum Tag : std::uint16_t {
    kEnd = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kPlaceObject = 4,
    kRemoveObject = 5,
    kDefineBits = 6,
    kJpegTables = 8,
    kSetBackgroundColor = 9,
    kDoAction = 12,
    kDefineBitsLossless = 20,
    kDefineBitsJpeg2 = 21,
    kDefineShape2 = 22,
    kPlaceObject2 = 26,
    kRemoveObject2 = 28,
    kDefineShape3 = 32,
    kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36,
    kDefineSprite = 39,
    kFrameLabel = 43,
};

std::string TagName(std::uint16_t code) {
    switch (code) {
    case kEnd: return "End";
    case kShowFrame: return "ShowFrame";
    case kDefineShape: return "DefineShape";
    case kPlaceObject: return "PlaceObject";
    case kRemoveObject: return "RemoveObject";
    case kDefineBits: return "DefineBits";
    case kJpegTables: return "JPEGTables";
    case kSetBackgroundColor: return "SetBackgroundColor";
    case kDoAction: return "DoAction";
    case kDefineBitsLossless: return "DefineBitsLossless";
    case kDefineBitsJpeg2: return "DefineBitsJPEG2";
    case kDefineShape2: return "DefineShape2";
    case kPlaceObject2: return "PlaceObject2";
    case kRemoveObject2: return "RemoveObject2";
    case kDefineShape3: return "DefineShape3";
    case kDefineBitsJpeg3: return "DefineBitsJPEG3";
    case kDefineBitsLossless2: return "DefineBitsLossless2";
    case kDefineSprite: return "DefineSprite";
    case kFrameLabel: return "FrameLabel";
    default: return "tag " + std::to_string(code);
    }
}

QRectF ReadRect(BitReader& r) {
    r.Align();
    int bits = static_cast<int>(r.UB(5));
    double x0 = r.SB(bits), x1 = r.SB(bits), y0 = r.SB(bits), y1 = r.SB(bits);
    r.Align();
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

QTransform ReadMatrix(BitReader& r) {
    r.Align();
    double sx = 1, sy = 1, r0 = 0, r1 = 0;
    if (r.UB(1)) {
        int bits = static_cast<int>(r.UB(5));
        sx = r.FB(bits);
        sy = r.FB(bits);
    }
    if (r.UB(1)) {
        int bits = static_cast<int>(r.UB(5));
        r0 = r.FB(bits);
        r1 = r.FB(bits);
    }
    int bits = static_cast<int>(r.UB(5));
    double tx = r.SB(bits), ty = r.SB(bits);
    r.Align();
    return QTransform(sx, r0, r1, sy, tx, ty);
}

ColorTransform ReadColorTransform(BitReader& r, bool withAlpha) {
    r.Align();
    ColorTransform cx;
    bool hasAdd = r.UB(1), hasMul = r.UB(1);
    int bits = static_cast<int>(r.UB(4));
    int channels = withAlpha ? 4 : 3;
    if (hasMul)
        for (int i = 0; i < channels; ++i) cx.mul[i] = r.SB(bits) / 256.0;
    if (hasAdd)
        for (int i = 0; i < channels; ++i) cx.add[i] = r.SB(bits);
    r.Align();
    return cx;
}

QColor ReadColor(BitReader& r, bool withAlpha) {
    int red = r.U8(), green = r.U8(), blue = r.U8();
    int alpha = withAlpha ? r.U8() : 255;
    return QColor(red, green, blue, alpha);
}

// JPEG data in movies often carries an extra end-of-image/start-of-image pair
// between its tables and its picture; the decoder wants one clean stream.
QByteArray CleanJpeg(const std::uint8_t* p, std::size_t n) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(n));
    std::size_t i = 0;
    while (i < n) {
        if (i + 3 < n && p[i] == 0xFF && p[i + 1] == 0xD9 && p[i + 2] == 0xFF && p[i + 3] == 0xD8) {
            if (i == 0) out.append("\xFF\xD8", 2);  // a stream that starts with the pair
            i += 4;
            continue;
        }
        out.append(static_cast<char>(p[i]));
        ++i;
    }
    return out;
}

// `allow` is asked, with the picture's size in pixels, before any pixel is
// decoded.
std::optional<QImage> DecodeImage(const QByteArray& data, const std::function<bool(std::uint64_t)>& allow) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    std::uint64_t pixels = static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height());
    if (pixels > kMaxPixels || !allow(pixels)) return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct Edge {
    std::int64_t x0, y0, cx, cy, x1, y1;
    bool curve;
    int fill0, fill1, line;
};

struct PointKey {
    std::int64_t x, y;
    bool operator==(const PointKey&) const = default;
};
struct PointHash {
    std::size_t operator()(const PointKey& k) const {
        return std::hash<std::int64_t>()(k.x * 1000003 + k.y);
    }
};

void AddEdge(QPainterPath& path, const Edge& e, bool reversed) {
    if (!reversed) {
        if (e.curve) path.quadTo(e.cx, e.cy, e.x1, e.y1);
        else path.lineTo(e.x1, e.y1);
    } else {
        if (e.curve) path.quadTo(e.cx, e.cy, e.x0, e.y0);
        else path.lineTo(e.x0, e.y0);
    }
}

// The fill-side rule: an edge bounds its fill1 on its right and its fill0 on
// its left. Turning every fill0 edge round gives each fill a set of edges that
// all run the same way round its area, which then chain end to start into
// closed outlines, holes included.
struct Directed {
    const Edge* e;
    bool reversed;
    PointKey from() const { return reversed ? PointKey{e->x1, e->y1} : PointKey{e->x0, e->y0}; }
    PointKey to() const { return reversed ? PointKey{e->x0, e->y0} : PointKey{e->x1, e->y1}; }
};

// `list`: the edges of one fill, each turned to run with the fill on its right.
QPainterPath FillPath(const std::vector<Directed>& list) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (list.empty()) return path;
    std::unordered_map<PointKey, std::vector<std::size_t>, PointHash> byStart;
    for (std::size_t i = 0; i < list.size(); ++i) byStart[list[i].from()].push_back(i);
    std::vector<bool> used(list.size(), false);
    for (std::size_t first = 0; first < list.size(); ++first) {
        if (used[first]) continue;
        PointKey start = list[first].from();
        path.moveTo(start.x, start.y);
        std::size_t cur = first;
        while (true) {
            used[cur] = true;
            AddEdge(path, *list[cur].e, list[cur].reversed);
            PointKey end = list[cur].to();
            if (end == start) break;
            auto it = byStart.find(end);
            std::size_t next = list.size();
            if (it != byStart.end())
                for (std::size_t cand : it->second)
                    if (!used[cand]) { next = cand; break; }
            if (next == list.size()) break;
            cur = next;
        }
        path.closeSubpath();
    }
    return path;
}

// `list`: the edges of one line style, in the order they were drawn; the pen
// lifts wherever one does not start where the last ended.
QPainterPath StrokePath(const std::vector<const Edge*>& list) {
    QPainterPath path;
    bool open = false;
    std::int64_t lx = 0, ly = 0;
    for (const Edge* edge : list) {
        const Edge& e = *edge;
        if (!open || lx != e.x0 || ly != e.y0) path.moveTo(e.x0, e.y0);
        AddEdge(path, e, false);
        open = true;
        lx = e.x1;
        ly = e.y1;
    }
    return path;
}

// The area the pen of `style` covers along `path`.
QPainterPath StrokeOutline(const QPainterPath& path, const LineStyle& style) {
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1, style.width));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCurveThreshold(2.0);  // a tenth of a pixel at 1:1
    QPainterPath outline = stroker.createStroke(path);
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

// Where a shape's records have got to: the pen, the style set in force and
// the styles picked from it, and the edges drawn since that set began.
struct ShapeState {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<Edge> edges;
    int fillBits = 0, lineBits = 0;
    std::int64_t x = 0, y = 0;
    int fill0 = 0, fill1 = 0, line = 0;
    bool badIndex = false;

    // An index past the set draws with no style.
    int StyleIndex(std::uint32_t v, std::size_t count) {
        if (v > count) {
            badIndex = true;
            return 0;
        }
        return static_cast<int>(v);
    }
};

// An edge record (its type bit read already), from the pen's place, with the
// styles picked.
Edge ReadEdge(BitReader& r, const ShapeState& s) {
    Edge e{};
    e.x0 = s.x;
    e.y0 = s.y;
    e.fill0 = s.fill0;
    e.fill1 = s.fill1;
    e.line = s.line;
    bool straight = r.UB(1);
    int bits = static_cast<int>(r.UB(4)) + 2;
    if (straight) {
        std::int64_t dx = 0, dy = 0;
        if (r.UB(1)) {
            dx = r.SB(bits);
            dy = r.SB(bits);
        } else if (r.UB(1)) {
            dy = r.SB(bits);
        } else {
            dx = r.SB(bits);
        }
        e.x1 = s.x + dx;
        e.y1 = s.y + dy;
    } else {
        e.cx = s.x + r.SB(bits);
        e.cy = s.y + r.SB(bits);
        e.x1 = e.cx + r.SB(bits);
        e.y1 = e.cy + r.SB(bits);
        e.curve = true;
    }
    return e;
}

// The frame a timeline's tags are building: shown once a ShowFrame comes,
// or kept at the end of a cut file when anything was in it.
struct FrameInProgress {
    Frame frame;
    bool pending = false;
    bool full = false;  // the timeline holds all the frames it may
};

}  // namespace

struct Movie::Parser {
    Movie& m;
    QByteArray jpegTables;
    // What the movie may still take; once a record would pass it, nothing
    // more is read (a few bytes of a file can ask for thousands of records).
    std::size_t limit = 0;
    std::size_t budget = 0;
    bool spent = false;

    void Problem(const std::string& what) {
        // A hostile file could name thousands; the first ones tell the story.
        if (m.problems_.size() < 64) m.problems_.push_back(what);
    }

    // Pays for `bytes` more of what the movie keeps, or ends the reading:
    // the rest of the file is dropped as a damaged tail would be.
    bool Take(std::size_t bytes) {
        if (spent) return false;
        if (bytes > budget) {
            spent = true;
            Problem("movie: its records pass " + std::to_string(limit) + " bytes: the rest dropped");
            return false;
        }
        budget -= bytes;
        return true;
    }
    // Hands back what a record needed only while it was read.
    void Give(std::size_t bytes) { budget += bytes; }

    // Room for one more element in `v`, its growth paid for first.
    template <class T>
    bool Room(std::vector<T>& v) {
        if (v.size() < v.capacity()) return true;
        std::size_t more = std::max<std::size_t>(4, v.capacity());
        if (!Take(more * sizeof(T))) return false;
        v.reserve(v.capacity() + more);
        return true;
    }
    template <class T>
    static std::size_t Held(const std::vector<T>& v) {
        return v.capacity() * sizeof(T);
    }

    bool ReadFillStyles(BitReader& r, int version, std::vector<FillStyle>& out) {
        std::size_t count = r.U8();
        if (count == 0xFF && version >= 2) count = r.U16();
        if (count > r.Remaining()) return false;  // each style takes at least a byte
        for (std::size_t i = 0; i < count && r.Ok(); ++i) {
            if (!Room(out)) return false;
            FillStyle f;
            int type = r.U8();
            if (type == 0x00) {
                f.kind = FillStyle::Kind::Solid;
                f.color = ReadColor(r, version >= 3);
            } else if (type == 0x10 || type == 0x12 || type == 0x13) {
                f.kind = type == 0x10 ? FillStyle::Kind::Linear : FillStyle::Kind::Radial;
                f.matrix = ReadMatrix(r);
                r.Align();
                f.spread = static_cast<int>(r.UB(2));
                r.UB(2);  // interpolation: ours is always linear RGB
                int stops = static_cast<int>(r.UB(4));
                for (int s = 0; s < stops; ++s) {
                    int ratio = r.U8();
                    f.stops.push_back({ratio / 255.0, ReadColor(r, version >= 3)});
                }
                if (type == 0x13) r.U16();  // focal point: drawn as a plain radial
                if (!Take(f.stops.size() * sizeof(QGradientStop))) return false;
                std::stable_sort(f.stops.begin(), f.stops.end(),
                                 [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
                if (f.stops.empty()) {
                    f.kind = FillStyle::Kind::Solid;
                    f.color = Qt::transparent;
                }
            } else if (type >= 0x40 && type <= 0x43) {
                f.kind = FillStyle::Kind::Bitmap;
                f.bitmapId = r.U16();
                f.matrix = ReadMatrix(r);
                f.repeat = (type & 1) == 0;
                f.smooth = type < 0x42;
            } else {
                return false;
            }
            out.push_back(std::move(f));
        }
        return r.Ok();
    }

    bool ReadLineStyles(BitReader& r, int version, std::vector<LineStyle>& out) {
        std::size_t count = r.U8();
        if (count == 0xFF) count = r.U16();
        if (count > r.Remaining()) return false;
        for (std::size_t i = 0; i < count && r.Ok(); ++i) {
            if (!Room(out)) return false;
            LineStyle l;
            l.width = r.U16();
            l.color = ReadColor(r, version >= 3);
            out.push_back(l);
        }
        return r.Ok();
    }

    // A style set: fill styles, line styles and the widths of the indexes
    // that pick them. Counted in the shape once the whole set is read.
    bool ReadStyles(BitReader& r, int version, ShapeState& s, Shape& shape) {
        if (!ReadFillStyles(r, version, s.fills) || !ReadLineStyles(r, version, s.lines)) return false;
        shape.fillStyles += s.fills.size();
        shape.lineStyles += s.lines.size();
        r.Align();
        s.fillBits = static_cast<int>(r.UB(4));
        s.lineBits = static_cast<int>(r.UB(4));
        s.fill0 = s.fill1 = s.line = 0;
        return true;
    }

    // A style-change record: the pen moved, styles picked, or (from
    // DefineShape2 on) a new style set, which first closes the edges drawn
    // with the old one. False when the new set is cut short.
    bool StyleChange(BitReader& r, int version, std::uint32_t flags, ShapeState& s, Shape& shape) {
        if (flags & 0x01) {
            int bits = static_cast<int>(r.UB(5));
            s.x = r.SB(bits);
            s.y = r.SB(bits);
        }
        if (flags & 0x02) s.fill0 = s.StyleIndex(r.UB(s.fillBits), s.fills.size());
        if (flags & 0x04) s.fill1 = s.StyleIndex(r.UB(s.fillBits), s.fills.size());
        if (flags & 0x08) s.line = s.StyleIndex(r.UB(s.lineBits), s.lines.size());
        if ((flags & 0x10) && version >= 2) {
            AddOps(s, shape);
            s.fills.clear();
            s.lines.clear();
            return ReadStyles(r, version, s, shape);
        }
        return true;
    }

    // The shape's records, edges and style changes, up to its end record.
    // False when they stop short of it.
    bool ReadEdges(BitReader& r, int version, ShapeState& s, Shape& shape) {
        while (r.Ok()) {
            if (r.UB(1) == 0) {
                std::uint32_t flags = r.UB(5);
                if (!r.Ok()) return false;
                if (flags == 0) return true;
                if (!StyleChange(r, version, flags, s, shape)) return false;
                continue;
            }
            Edge e = ReadEdge(r, s);
            if (!r.Ok() || !Room(s.edges)) return false;
            s.x = e.x1;
            s.y = e.y1;
            s.edges.push_back(e);
        }
        return false;
    }

    // One closed area for each fill the edges bound.
    bool AddFills(const std::map<int, std::vector<Directed>>& byFill, const ShapeState& s, Shape& shape) {
        for (const auto& [f, list] : byFill) {
            QPainterPath path = FillPath(list);
            if (path.isEmpty()) continue;
            const FillStyle& fill = s.fills[static_cast<std::size_t>(f) - 1];
            if (!Room(shape.ops) || !Take(PathBytes(path) + fill.stops.size() * sizeof(QGradientStop))) return false;
            shape.ops.push_back({std::move(path), false, fill, {}, {}});
        }
        return true;
    }

    // One stroke for each line style the edges are drawn with.
    bool AddStrokes(const std::map<int, std::vector<const Edge*>>& byLine, const ShapeState& s, Shape& shape) {
        for (const auto& [l, list] : byLine) {
            QPainterPath path = StrokePath(list);
            if (path.isEmpty()) continue;
            const LineStyle& style = s.lines[static_cast<std::size_t>(l) - 1];
            QPainterPath outline = StrokeOutline(path, style);
            if (!Room(shape.ops) || !Take(PathBytes(path) + PathBytes(outline))) return false;
            shape.ops.push_back({std::move(path), true, {}, style, std::move(outline)});
        }
        return true;
    }

    // Turns the edges drawn with one style set into the shape's steps of
    // drawing, fills first, and lets the edges go.
    void AddOps(ShapeState& s, Shape& shape) {
        std::size_t sorting = s.edges.size() * kSortPerEdge;
        if (!Take(sorting)) return;
        OnExit sorted{[&] { Give(sorting); }};
        // Edges sorted out by style in one pass: a shape with many styles
        // and many edges must not cost their product.
        std::map<int, std::vector<Directed>> byFill;
        std::map<int, std::vector<const Edge*>> byLine;
        for (const Edge& e : s.edges) {
            if (e.fill1 > 0) byFill[e.fill1].push_back({&e, false});
            if (e.fill0 > 0) byFill[e.fill0].push_back({&e, true});
            if (e.line > 0) byLine[e.line].push_back(&e);
        }
        if (!AddFills(byFill, s, shape) || !AddStrokes(byLine, s, shape)) return;
        shape.edges += s.edges.size();
        s.edges.clear();
    }

    void DefineShape(BitReader& r, int version, const std::string& name) {
        std::uint16_t id = r.U16();
        Shape shape;
        shape.bounds = ReadRect(r);
        ShapeState s;
        // The styles and edges live only while the shape is read.
        OnExit refund{[&] { Give(Held(s.fills) + Held(s.lines) + Held(s.edges)); }};
        if (!ReadStyles(r, version, s, shape)) {
            if (!spent) Problem(name + " " + std::to_string(id) + ": styles run past the end");
            return;
        }
        bool ended = ReadEdges(r, version, s, shape);
        AddOps(s, shape);
        if (spent || !Take(sizeof(Shape) + kNode)) return;  // the shape that passed the bound goes with the rest
        if (s.badIndex) Problem(name + " " + std::to_string(id) + ": a style index past the style count");
        if (!ended) Problem(name + " " + std::to_string(id) + ": shape records cut short");
        m.shapes_.emplace(id, std::move(shape));
    }

    void DefineLossless(BitReader& r, bool withAlpha, const std::string& name) {
        std::uint16_t id = r.U16();
        int format = r.U8();
        std::uint64_t w = r.U16(), h = r.U16();
        int tableSize = format == 3 ? r.U8() + 1 : 0;
        if (!r.Ok() || w == 0 || h == 0 || w * h > kMaxPixels ||
            (format != 3 && format != 5 && !(format == 4 && !withAlpha))) {
            Problem(name + " " + std::to_string(id) + ": unreadable bitmap header");
            return;
        }
        int colorBytes = withAlpha ? 4 : 3;
        std::uint64_t stride = format == 3 ? (w + 3) / 4 * 4 : format == 4 ? (w * 2 + 3) / 4 * 4 : w * 4;
        std::uint64_t expected = static_cast<std::uint64_t>(tableSize) * colorBytes + stride * h;
        // The pixels stay; their stored form only while they are unpacked.
        if (!Take(static_cast<std::size_t>(expected + w * h * 4) + kNode)) return;
        OnExit unpacked{[&] { Give(static_cast<std::size_t>(expected)); }};
        BitReader rest = r.Rest();
        Inflated data = Inflate(rest.Here(), rest.Remaining(), static_cast<std::size_t>(expected));
        if (data.bytes.size() < expected)
            Problem(name + " " + std::to_string(id) + ": pixel data cut short");
        data.bytes.resize(static_cast<std::size_t>(expected), 0);  // what is missing stays clear
        const std::uint8_t* p = data.bytes.data();
        QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return;
        auto premul = [](int a, int c) { return std::min(a, c); };  // stored premultiplied already
        std::vector<QRgb> table(static_cast<std::size_t>(tableSize));
        for (int i = 0; i < tableSize; ++i) {
            const std::uint8_t* c = p + i * colorBytes;
            int a = withAlpha ? c[3] : 255;
            table[static_cast<std::size_t>(i)] = qRgba(premul(a, c[0]), premul(a, c[1]), premul(a, c[2]), a);
        }
        const std::uint8_t* pixels = p + tableSize * colorBytes;
        for (std::uint64_t row = 0; row < h; ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(row)));
            const std::uint8_t* src = pixels + row * stride;
            for (std::uint64_t col = 0; col < w; ++col) {
                if (format == 3) {
                    std::size_t index = src[col];
                    line[col] = index < table.size() ? table[index] : qRgba(0, 0, 0, 0);
                } else if (format == 4) {
                    unsigned v = (src[col * 2] << 8) | src[col * 2 + 1];
                    line[col] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                } else {
                    const std::uint8_t* c = src + col * 4;
                    int a = withAlpha ? c[0] : 255;
                    line[col] = qRgba(premul(a, c[1]), premul(a, c[2]), premul(a, c[3]), a);
                }
            }
        }
        m.bitmaps_.emplace(id, std::move(image));
    }

    void DefineJpeg(BitReader& r, std::uint16_t code, const std::string& name) {
        std::uint16_t id = r.U16();
        QByteArray data;
        BitReader alpha;
        bool hasAlpha = false;
        if (code == kDefineBits) {
            BitReader img = r.Rest();
            QByteArray picture = CleanJpeg(img.Here(), img.Remaining());
            if (jpegTables.size() >= 4 && picture.startsWith("\xFF\xD8")) {
                // The shared tables end where the picture's own markers begin.
                data = jpegTables.endsWith("\xFF\xD9") ? jpegTables.left(jpegTables.size() - 2) : jpegTables;
                data += picture.mid(2);
            } else {
                data = picture;
            }
        } else if (code == kDefineBitsJpeg2) {
            BitReader img = r.Rest();
            data = CleanJpeg(img.Here(), img.Remaining());
        } else {
            std::uint32_t offset = r.U32();
            BitReader img = r.Sub(offset);
            if (!r.Ok()) {
                Problem(name + " " + std::to_string(id) + ": picture runs past the end");
                return;
            }
            data = CleanJpeg(img.Here(), img.Remaining());
            alpha = r.Rest();
            hasAlpha = true;
        }
        // The picture stays; as decoded, and with its alpha being added, it
        // is there twice more for a while.
        std::size_t decoding = 0;
        OnExit decoded{[&] { Give(decoding); }};
        std::optional<QImage> image = DecodeImage(data, [&](std::uint64_t pixels) {
            if (!Take(static_cast<std::size_t>(pixels * 12) + kNode)) return false;
            decoding = static_cast<std::size_t>(pixels * 8);
            return true;
        });
        if (!image) {
            if (!spent) Problem(name + " " + std::to_string(id) + ": picture not decodable");
            return;
        }
        if (hasAlpha && alpha.Remaining() > 0) {
            std::size_t count = static_cast<std::size_t>(image->width()) * static_cast<std::size_t>(image->height());
            Inflated a = Inflate(alpha.Here(), alpha.Remaining(), count);
            a.bytes.resize(count, 255);
            QImage plain = image->convertToFormat(QImage::Format_ARGB32);
            for (int row = 0; row < plain.height(); ++row) {
                auto* line = reinterpret_cast<QRgb*>(plain.scanLine(row));
                const std::uint8_t* src = a.bytes.data() + static_cast<std::size_t>(row) * plain.width();
                for (int col = 0; col < plain.width(); ++col)
                    line[col] = qRgba(qRed(line[col]), qGreen(line[col]), qBlue(line[col]), src[col]);
            }
            *image = plain.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        m.bitmaps_.emplace(id, std::move(*image));
    }

    bool PlaceObject(BitReader& r, std::uint16_t code, PlaceCommand& cmd) {
        if (code == kPlaceObject) {
            cmd.character = r.U16();
            cmd.depth = r.U16();
            cmd.matrix = ReadMatrix(r);
            if (r.Remaining() > 0) cmd.color = ReadColorTransform(r, false);
            return r.Ok();
        }
        int flags = r.U8();
        cmd.depth = r.U16();
        cmd.move = flags & 0x01;
        if (flags & 0x02) cmd.character = r.U16();
        if (flags & 0x04) cmd.matrix = ReadMatrix(r);
        if (flags & 0x08) cmd.color = ReadColorTransform(r, true);
        if (flags & 0x10) cmd.ratio = r.U16();
        if (flags & 0x20) r.CString();
        if (flags & 0x40) cmd.clipDepth = r.U16();
        // Clip actions (0x80) are scripts: not played.
        return r.Ok();
    }

    void DoAction(BitReader& r, std::vector<Action>& out) {
        while (r.Ok() && !r.AtEnd()) {
            int code = r.U8();
            if (code == 0) break;
            BitReader body;
            if (code >= 0x80) body = r.Sub(r.U16());
            if (!r.Ok() || !Room(out)) break;
            switch (code) {
            case 0x04: out.push_back({Action::Kind::NextFrame, 0, {}}); break;
            case 0x05: out.push_back({Action::Kind::PreviousFrame, 0, {}}); break;
            case 0x06: out.push_back({Action::Kind::Play, 0, {}}); break;
            case 0x07: out.push_back({Action::Kind::Stop, 0, {}}); break;
            case 0x81: {
                int frame = body.U16();
                if (body.Ok()) out.push_back({Action::Kind::GotoFrame, frame, {}});
                break;
            }
            case 0x8C: {
                std::string label = body.CString();
                if (body.Ok() && Take(label.size())) out.push_back({Action::Kind::GotoLabel, 0, std::move(label)});
                break;
            }
            default: break;  // anything beyond the simple frame actions is not played
            }
        }
    }

    // A tag that builds the timeline's frames. False when `code` is not one.
    bool ControlTag(BitReader& t, std::uint16_t code, Timeline& tl, FrameInProgress& next, const std::string& owner,
                    const std::string& name) {
        switch (code) {
        case kShowFrame:
            if (tl.frames.size() >= static_cast<std::size_t>(kMaxFrames)) {
                Problem(owner + ": more than " + std::to_string(kMaxFrames) + " frames: the rest dropped");
                next.full = true;
                next.pending = false;
                return true;
            }
            if (!Room(tl.frames)) return true;
            tl.frames.push_back(std::move(next.frame));
            next.frame = Frame{};
            next.pending = false;
            return true;
        case kPlaceObject:
        case kPlaceObject2: {
            PlaceCommand cmd;
            if (PlaceObject(t, code, cmd)) {
                if (!Room(next.frame.commands)) return true;
                next.frame.commands.push_back(std::move(cmd));
                next.pending = true;
            } else {
                Problem(owner + ": " + name + ": record cut short");
            }
            return true;
        }
        case kRemoveObject:
        case kRemoveObject2: {
            PlaceCommand cmd;
            cmd.remove = true;
            if (code == kRemoveObject) t.U16();
            cmd.depth = t.U16();
            if (t.Ok()) {
                if (!Room(next.frame.commands)) return true;
                next.frame.commands.push_back(cmd);
                next.pending = true;
            } else {
                Problem(owner + ": " + name + ": record cut short");
            }
            return true;
        }
        case kDoAction:
            DoAction(t, next.frame.actions);
            next.pending = next.pending || !next.frame.actions.empty();
            return true;
        case kFrameLabel: {
            std::string label = t.CString();
            if (t.Ok() && Take(kNode + 2 * label.size())) {
                next.frame.label = label;
                tl.labels.emplace(label, static_cast<int>(tl.frames.size()));
                next.pending = true;
            }
            return true;
        }
        default: return false;
        }
    }

    void DefineSprite(BitReader& t, const std::string& name) {
        std::uint16_t id = t.U16();
        Timeline sprite;
        sprite.declaredFrames = t.U16();
        if (!t.Ok()) {
            Problem(name + ": record cut short");
            return;
        }
        if (!Take(sizeof(Timeline) + kNode)) return;
        ReadTimeline(t, sprite, false, name + " " + std::to_string(id));
        m.sprites_.emplace(id, std::move(sprite));
    }

    // A tag that adds to the movie's dictionary or sets its background.
    void DefinitionTag(BitReader& t, std::uint16_t code, const std::string& name) {
        switch (code) {
        case kSetBackgroundColor:
            m.background_ = ReadColor(t, false);
            break;
        case kDefineShape: DefineShape(t, 1, name); break;
        case kDefineShape2: DefineShape(t, 2, name); break;
        case kDefineShape3: DefineShape(t, 3, name); break;
        case kDefineBitsLossless: DefineLossless(t, false, name); break;
        case kDefineBitsLossless2: DefineLossless(t, true, name); break;
        case kJpegTables: {
            BitReader all = t.Rest();
            jpegTables = CleanJpeg(all.Here(), all.Remaining());
            break;
        }
        case kDefineBits:
        case kDefineBitsJpeg2:
        case kDefineBitsJpeg3: DefineJpeg(t, code, name); break;
        case kDefineSprite: DefineSprite(t, name); break;
        default: break;  // text, sound, buttons, morphs, scripts: not played
        }
    }

    // The tags of a timeline, up to End or the end of the data.
    void ReadTimeline(BitReader& r, Timeline& tl, bool root, const std::string& owner) {
        FrameInProgress next;
        while (!r.AtEnd() && !next.full && !spent) {
            std::uint16_t head = r.U16();
            std::uint32_t length = head & 0x3F;
            std::uint16_t code = head >> 6;
            if (length == 0x3F) length = r.U32();
            if (!r.Ok()) {
                Problem(owner + ": tag header cut short");
                break;
            }
            std::string name = TagName(code);
            if (length > r.Remaining()) {
                Problem(owner + ": " + name + ": length runs past the end");
                break;
            }
            BitReader t = r.Sub(length);
            if (code == kEnd) break;
            if (ControlTag(t, code, tl, next, owner, name)) continue;
            if (root) DefinitionTag(t, code, name);  // definitions belong to the movie, not to a sprite
        }
        // What a cut file managed to tell.
        if (next.pending && !spent && Room(tl.frames)) tl.frames.push_back(std::move(next.frame));
        if (tl.frames.empty()) tl.frames.emplace_back();
    }

    bool Read(const std::uint8_t* data, std::size_t size) {
        if (!data || size < 8) return false;
        bool compressed = data[0] == 'C';
        if ((data[0] != 'F' && !compressed) || data[1] != 'W' || data[2] != 'S') return false;
        MovieHeader& h = m.header_;
        h.compressed = compressed;
        h.version = data[3];
        h.declaredLength = static_cast<std::uint32_t>(data[4] | (data[5] << 8) | (data[6] << 16)) |
                           (static_cast<std::uint32_t>(data[7]) << 24);
        // The declared length counts the 8 bytes before the body; the body is
        // never taken beyond it, nor beyond what we are prepared to hold.
        std::size_t declaredBody = h.declaredLength > 8 ? h.declaredLength - 8 : 0;
        std::size_t limit = std::min(declaredBody, kMaxBody);
        Inflated inflated;
        const std::uint8_t* body = data + 8;
        std::size_t bodySize = std::min(size - 8, limit);
        if (compressed) {
            inflated = Inflate(data + 8, size - 8, limit);
            body = inflated.bytes.data();
            bodySize = inflated.bytes.size();
            if (!inflated.complete) Problem("compressed body cut short or damaged");
        }
        h.bodyLength = bodySize;
        limit = budget = KeepLimit(bodySize);
        BitReader r(body, bodySize);
        h.stage = ReadRect(r);
        std::uint16_t rate = r.U16();
        h.declaredFrames = r.U16();
        if (!r.Ok()) return false;
        h.declaredRate = rate / 256.0;
        h.frameRate = std::clamp(h.declaredRate, kMinRate, kMaxRate);
        m.root_.declaredFrames = h.declaredFrames;
        ReadTimeline(r, m.root_, true, "movie");
        return true;
    }
};

bool Movie::Read(const std::uint8_t* data, std::size_t size) {
    Parser parser{*this, {}};
    return parser.Read(data, size);
}

}  // namespace flash
