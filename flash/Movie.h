// A movie (SWF) read into memory and played: its dictionary of shapes,
// bitmaps and sprites, its timeline, the display list of the frame shown,
// and its drawing. Everything runs on the caller's thread; nothing here owns
// a timer or a window, so tests can step and render frames offscreen.
#pragma once

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace flash {

// Multiply then add, per channel; multipliers are 1.0 for "unchanged" and
// additions are in 0..255 units.
struct ColorTransform {
    double mul[4] = {1, 1, 1, 1};  // r, g, b, a
    double add[4] = {0, 0, 0, 0};
    bool IsIdentity() const;
    QColor Apply(const QColor& c) const;
    // `inner` applied first, then this.
    ColorTransform Then(const ColorTransform& outer) const;
    bool operator==(const ColorTransform&) const = default;
};

struct FillStyle {
    enum class Kind { Solid, Linear, Radial, Bitmap };
    Kind kind = Kind::Solid;
    QColor color;
    QTransform matrix;  // gradient square or bitmap pixels -> shape twips
    QGradientStops stops;
    int spread = 0;  // 0 pad, 1 reflect, 2 repeat
    std::uint16_t bitmapId = 0;
    bool repeat = true;
    bool smooth = true;
};

struct LineStyle {
    int width = 20;  // twips
    QColor color;
};

// One step of drawing a shape: a closed area with one fill, or a stroke along
// edges with one line style. Paths are in twips.
struct ShapeOp {
    QPainterPath path;
    bool stroke = false;
    FillStyle fill;
    LineStyle line;
    // For a stroke: the area its pen covers, worked out once, since stroking
    // curves anew at every frame costs more than all the filling.
    QPainterPath outline;
};

struct Shape {
    QRectF bounds;
    std::size_t fillStyles = 0;  // styles declared, over every style set
    std::size_t lineStyles = 0;
    std::size_t edges = 0;
    std::vector<ShapeOp> ops;
};

// What one frame does to a display list.
struct PlaceCommand {
    bool remove = false;
    std::uint16_t depth = 0;
    bool move = false;
    std::optional<std::uint16_t> character;
    std::optional<QTransform> matrix;
    std::optional<ColorTransform> color;
    std::optional<std::uint16_t> ratio;
    std::uint16_t clipDepth = 0;
};

struct Action {
    enum class Kind { Stop, Play, NextFrame, PreviousFrame, GotoFrame, GotoLabel };
    Kind kind = Kind::Stop;
    int frame = 0;
    std::string label;
};

struct Frame {
    std::vector<PlaceCommand> commands;
    std::vector<Action> actions;
    std::string label;
};

struct Timeline {
    std::uint16_t declaredFrames = 0;
    std::vector<Frame> frames;  // at least one once loaded
    std::map<std::string, int> labels;
};

struct MovieHeader {
    bool compressed = false;
    int version = 0;
    std::uint32_t declaredLength = 0;
    std::size_t bodyLength = 0;  // bytes after the 8-byte signature, as read
    QRectF stage;                // twips
    double declaredRate = 0;     // frames per second as stored
    double frameRate = 0;        // as played: clamped to a usable range
    std::uint16_t declaredFrames = 0;
};

// One object on a display list at the current frame.
struct DisplayItem {
    std::uint16_t depth = 0;
    std::uint16_t character = 0;
    QTransform matrix;
    ColorTransform color;
    int spriteFrame = -1;  // for a sprite, its own current frame (0-based)
    bool spritePlaying = false;
};

class Movie {
public:
    static constexpr double kMinRate = 1.0;
    static constexpr double kMaxRate = 120.0;
    // No movie body is inflated or read beyond this, whatever it declares.
    static constexpr std::size_t kMaxBody = 64u << 20;
    // A movie's frame count is 16-bit: no timeline is read past this.
    static constexpr int kMaxFrames = 65535;
    // What the reader keeps of a movie, records of every kind together, in
    // bytes: a small allowance plus kKeepPerByte for each byte of the body
    // (after inflation), and never more than kMaxKept. The record that would
    // pass it is dropped with the rest of the file. The demo movie keeps
    // about 30 bytes for each of its own; the allowance takes small movies
    // whole.
    static constexpr std::size_t kKeepPerByte = 32;
    static constexpr std::size_t kKeepAllowance = 8u << 20;
    static constexpr std::size_t kMaxKept = 64u << 20;
    static constexpr std::size_t KeepLimit(std::size_t bodyLength) {
        return bodyLength >= (kMaxKept - kKeepAllowance) / kKeepPerByte ? kMaxKept
                                                                         : kKeepAllowance + kKeepPerByte * bodyLength;
    }

    Movie();
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Reads a whole movie file. False when not even its header is sound;
    // otherwise whatever tags are sound are kept (see Problems()) and frame 0
    // is shown.
    bool Load(const std::uint8_t* data, std::size_t size);
    bool Loaded() const { return loaded_; }
    // What was dropped while reading, each naming its record.
    const std::vector<std::string>& Problems() const { return problems_; }

    const MovieHeader& Header() const { return header_; }
    QColor Background() const { return background_; }
    int FrameCount() const;
    int CurrentFrame() const;
    bool Playing() const;
    void SetLoop(bool loop) { loop_ = loop; }
    bool Loop() const { return loop_; }
    void Play();
    void Stop();
    // Shows frame `index` (0-based, clamped to the timeline) and runs its
    // frame actions; the play state stays unless those change it.
    void GotoFrame(int index);
    // One tick of the frame rate: every playing timeline moves on. True when
    // what is drawn changed.
    bool Advance();
    // The lowest depth on the root's display list whose drawing the last
    // Advance changed (a change inside a sprite counts at the sprite's
    // depth): what lies below it was drawn the same as before.
    int ChangedFrom() const { return changedFrom_; }
    // True when no timeline can move any more until told to.
    bool Static() const;

    // The root's display list, back to front.
    std::vector<DisplayItem> DisplayList() const;

    const Timeline& RootTimeline() const { return root_; }
    const Shape* FindShape(std::uint16_t id) const;
    const QImage* FindBitmap(std::uint16_t id) const;
    const Timeline* FindSprite(std::uint16_t id) const;

    // Draws the stage whole inside `box`: aspect kept, centred, `background`
    // (or the movie's own when absent) around it and behind it.
    void Render(QPainter& painter, const QRectF& box, std::optional<QColor> background = {},
                bool antialias = true) const;
    // Part of it: the root's objects from `fromDepth` up to before
    // `toDepth`, with or without the background first. Drawing [0, d) and
    // then [d, end) without background gives the same picture as Render.
    void RenderLayers(QPainter& painter, const QRectF& box, std::optional<QColor> background, bool antialias,
                      int fromDepth, int toDepth, bool fillBackground) const;
    QImage RenderImage(QSize size, std::optional<QColor> background = {}) const;

private:
    struct Clip;
    struct Instance;
    struct Parser;
    bool Read(const std::uint8_t* data, std::size_t size);
    void Goto(Clip& clip, int target, bool runActions);
    // Carries out one display command on `clip`'s list; `old` holds what a
    // replay from the start may take back. True when what the depth draws
    // changed.
    bool Place(Clip& clip, const PlaceCommand& cmd, std::map<std::uint16_t, Instance>& old);
    void RunActions(Clip& clip);
    void Tick(Clip& clip, bool isRoot);
    bool ClipStatic(const Clip& clip, bool isRoot) const;
    std::unique_ptr<Clip> NewClip(std::uint16_t id, const Clip* parent, int depth);
    void DrawClip(QPainter& p, const Clip& clip, const QTransform& world, const ColorTransform& cx, int nesting,
                  int fromDepth, int toDepth) const;
    void DrawShape(QPainter& p, const Shape& s, const QTransform& world,
                   const ColorTransform& cx) const;

    bool loaded_ = false;
    bool loop_ = true;
    bool dirty_ = false;
    int actionNesting_ = 0;
    int live_ = 0;
    int changedFrom_ = 0;  // objects on every display list together
    MovieHeader header_;
    QColor background_ = Qt::white;
    std::vector<std::string> problems_;
    Timeline root_;
    std::map<std::uint16_t, Shape> shapes_;
    std::map<std::uint16_t, QImage> bitmaps_;
    std::map<std::uint16_t, Timeline> sprites_;
    std::unique_ptr<Clip> stage_;
};

}  // namespace flash
