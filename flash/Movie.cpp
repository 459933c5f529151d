// Playing a movie: timelines moving their display lists, and drawing them.
#include "flash/Movie.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace flash {
namespace {

// Bounds on what a hostile movie can make us build: sprites within sprites,
// objects alive at once, and frame scripts setting off one another.
constexpr int kMaxNesting = 32;
constexpr int kMaxObjects = 20000;
constexpr int kMaxActionNesting = 8;

// Rounds first and clamps after, so 300.4 gives 255 and -3 gives 0; QColor takes no channel
// outside 0 to 255.
int Channel(double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

bool ColorTransform::IsIdentity() const {
    return *this == ColorTransform{};
}

// Multiplies, then adds, on the 0 to 255 scale: red 200 with a factor of 0.5 and an offset of 30
// becomes 130.
QColor ColorTransform::Apply(const QColor& c) const {
    return QColor(Channel(c.red() * mul[0] + add[0]), Channel(c.green() * mul[1] + add[1]),
                  Channel(c.blue() * mul[2] + add[2]), Channel(c.alpha() * mul[3] + add[3]));
}

// One transform that does this one first and `outer` second: (c * m1 + a1) * m2 + a2. Halving plus
// 20, then halving plus 10, gives a factor of 0.25 and an offset of 20. Nothing is clamped between
// the two steps.
ColorTransform ColorTransform::Then(const ColorTransform& outer) const {
    ColorTransform r;
    for (int i = 0; i < 4; ++i) {
        r.mul[i] = mul[i] * outer.mul[i];
        r.add[i] = add[i] * outer.mul[i] + outer.add[i];
    }
    return r;
}

// Keeps the count of objects alive in a movie.
class Counted {
public:
    Counted() = default;
    // Holds the address of the counter, so the counter must outlive the token. Moving a token
    // hands its one count over and leaves the source empty, so an object is not counted twice.
    explicit Counted(int& count) : n_(&count) { ++count; }
    Counted(Counted&& o) noexcept : n_(std::exchange(o.n_, nullptr)) {}
    Counted& operator=(Counted&& o) noexcept {
        if (this != &o) {
            // The count this token held is given up before it takes over the other's.
            if (n_) --*n_;
            n_ = std::exchange(o.n_, nullptr);
        }
        return *this;
    }
    ~Counted() {
        if (n_) --*n_;
    }

private:
    int* n_ = nullptr;
};

// One object on a display list. It can be moved but not copied, because it owns its count and, for
// a sprite, its clip.
struct Movie::Instance {
    Counted token;
    std::uint16_t character = 0;
    QTransform matrix;
    ColorTransform color;
    std::uint16_t clipDepth = 0;
    std::unique_ptr<Clip> clip;  // for a sprite: its own timeline
};

// A running timeline with its display list. It refers to a Timeline kept in the movie's `root_` or
// `sprites_`, so clips must be gone before those are cleared.
struct Movie::Clip {
    // A sprite placed at depth 7 on the root has rootDepth 7, and so does a sprite at depth 2
    // inside it. The root itself has -1.
    Clip(std::uint16_t id, const Timeline& tl, const Clip* parent, int depth)
        : id(id),
          timeline(tl),
          parent(parent),
          nesting(parent ? parent->nesting + 1 : 0),
          rootDepth(!parent ? -1 : parent->parent ? parent->rootDepth : depth) {}
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    std::uint16_t id;
    const Timeline& timeline;
    const Clip* parent;
    int nesting;
    int rootDepth;  // depth on the root's list of the object this clip is part of
    // No frame is shown yet; the first Goto therefore applies the commands from frame 0 on.
    int frame = -1;
    bool playing = true;
    std::map<std::uint16_t, Instance> list;  // by depth, back to front
    int FrameCount() const { return static_cast<int>(timeline.frames.size()); }

    // What the list draws, depth by depth: two snapshots tell whether a
    // replay of the timeline changed the picture, and from which depth up.
    using Snapshot =
        std::vector<std::tuple<std::uint16_t, std::uint16_t, QTransform, ColorTransform, std::uint16_t, const Clip*>>;
    // A nested clip is compared by address alone. Steps inside it are reported by its own Goto, so
    // they need not show here.
    Snapshot Snap() const {
        Snapshot s;
        for (const auto& [d, i] : list) s.emplace_back(d, i.character, i.matrix, i.color, i.clipDepth, i.clip.get());
        return s;
    }
    // The first depth at which the two lists part.
    static int FirstDifference(const Snapshot& before, const Snapshot& after) {
        // Both lists are in rising depth order, so the first unequal pair settles it: depths 1, 3,
        // 5 against 1, 2, 3, 5 part at the second entry, and the smaller of 3 and 2 is returned.
        // 65535 fills in for a list that has run out.
        for (std::size_t i = 0; i < std::max(after.size(), before.size()); ++i) {
            if (i < after.size() && i < before.size() && after[i] == before[i]) continue;
            return std::min(i < after.size() ? std::get<0>(after[i]) : 65535,
                            i < before.size() ? std::get<0>(before[i]) : 65535);
        }
        return std::numeric_limits<int>::max();
    }
};

Movie::Movie() = default;
Movie::~Movie() {
    // The clips go first: they refer to the timelines and their tokens count down `live_`, so both
    // must still exist.
    stage_.reset();
}

// Can be called again on the same object. The old stage is dropped before the timelines it refers
// to are cleared, and a failed read leaves no stage, so the playing calls then do nothing.
bool Movie::Load(const std::uint8_t* data, std::size_t size) {
    stage_.reset();
    header_ = {};
    problems_.clear();
    root_ = {};
    shapes_.clear();
    bitmaps_.clear();
    sprites_.clear();
    background_ = Qt::white;
    stage_.reset();
    loaded_ = false;
    if (!Read(data, size)) {
        header_ = {};
        return false;
    }
    loaded_ = true;
    // Placing the root already shows frame 0 and runs its actions, so the movie may come out of
    // loading stopped or on another frame.
    stage_ = NewClip(0, nullptr, 0);
    dirty_ = false;  // changes count from the first frame on
    return true;
}

// Makes a clip standing on its first frame, actions included. Gives nullptr for an unknown sprite,
// for one nested too deep and for one inside itself; Place then leaves the object out.
std::unique_ptr<Movie::Clip> Movie::NewClip(std::uint16_t id, const Clip* parent, int depth) {
    const Timeline* tl = nullptr;
    if (!parent) {
        tl = &root_;
    } else {
        tl = FindSprite(id);
        if (!tl) return nullptr;
        if (parent->nesting + 1 > kMaxNesting) return nullptr;
        // The root is passed over by its missing parent, since its id of 0 names no sprite.
        for (const Clip* c = parent; c; c = c->parent)
            if (c->parent && c->id == id) return nullptr;  // a sprite inside itself never ends
    }
    auto clip = std::make_unique<Clip>(id, *tl, parent, depth);
    Goto(*clip, 0, true);
    return clip;
}

// Carries out one display list command and tells whether the picture may have changed. `old` holds
// the list from before a rewind, from which sprites are taken back. The returns for a refused
// command all come before the list is touched, so what stood at that depth stays.
bool Movie::Place(Clip& c, const PlaceCommand& cmd, std::map<std::uint16_t, Instance>& old) {
    if (cmd.remove) return c.list.erase(cmd.depth) > 0;
    auto it = c.list.find(cmd.depth);
    bool exists = it != c.list.end();
    if (cmd.move && !exists && !cmd.character) return false;
    // A move that names the character already there is a plain move, and a sprite runs on. The
    // same id without the move flag is a new placement, with default matrix and colour.
    bool newCharacter = cmd.character && (!exists || !cmd.move || it->second.character != *cmd.character);
    // Only an empty depth adds to the count; replacing an object takes over its token further
    // down.
    if (!exists && live_ >= kMaxObjects) return false;
    Instance next;
    if (exists && cmd.move) {
        next.character = it->second.character;
        next.matrix = it->second.matrix;
        next.color = it->second.color;
        next.clipDepth = it->second.clipDepth;
    }
    if (newCharacter) {
        std::uint16_t ch = *cmd.character;
        next.character = ch;
        if (FindSprite(ch)) {
            auto o = old.find(cmd.depth);
            if (o != old.end() && o->second.character == ch && o->second.clip) {
                // After a rewind the same sprite at the same depth goes on from its own frame
                // instead of starting over.
                next.clip = std::move(o->second.clip);
            } else {
                next.clip = NewClip(ch, &c, cmd.depth);
                if (!next.clip) return false;
            }
        } else if (!FindShape(ch)) {
            return false;  // nothing we can draw by that id
        }
    } else if (exists) {
        next.clip = std::move(it->second.clip);
    }
    if (cmd.matrix) next.matrix = *cmd.matrix;
    if (cmd.color) next.color = *cmd.color;
    // Zero means the command gives no clip depth, so a moved object keeps the one it had.
    if (cmd.clipDepth) next.clipDepth = cmd.clipDepth;
    bool changed = true;
    if (exists && !newCharacter) {
        const Instance& was = it->second;
        changed = was.matrix != next.matrix || !(was.color == next.color) || was.clipDepth != next.clipDepth;
    }
    // A replaced object passes its token on, which leaves `live_` unchanged; only an object at an
    // empty depth is counted anew.
    if (exists) next.token = std::move(it->second.token);
    else next.token = Counted(live_);
    c.list[cmd.depth] = std::move(next);
    return changed;
}

// Brings a clip to a frame. From frame 4 to 7 it applies the commands of 5, 6 and 7 to the list as
// it stands; from 4 to 2 it empties the list and replays 0, 1 and 2. Only the target frame's
// actions run, not those of frames passed on the way.
void Movie::Goto(Clip& c, int target, bool runActions) {
    int n = c.FrameCount();
    if (n <= 0) return;
    target = std::clamp(target, 0, n - 1);
    // A jump to the current frame does nothing, and its actions do not run again. With the clamp
    // above, this also covers a step past either end.
    if (target == c.frame) return;
    std::map<std::uint16_t, Instance> old;
    int from = c.frame + 1;
    Clip::Snapshot before;
    bool rebuild = target < c.frame;
    if (rebuild) {
        // Going back replays the timeline from its start; what stays at its
        // depth as the same character keeps its own state.
        before = c.Snap();
        old = std::move(c.list);
        // A moved-from map has no promised content, and the replay must start from an empty one.
        c.list.clear();
        // What the replay keeps is counted again as it is placed.
        for (auto& [depth, inst] : old) inst.token = Counted();
        from = 0;
    }
    bool changed = false;
    int lowest = std::numeric_limits<int>::max();
    for (int f = from; f <= target; ++f) {
        for (const PlaceCommand& cmd : c.timeline.frames[static_cast<std::size_t>(f)].commands) {
            if (!Place(c, cmd, old)) continue;
            changed = true;
            lowest = std::min(lowest, static_cast<int>(cmd.depth));
        }
    }
    // The replay fills an emptied list, so Place reports changes even where the outcome is the
    // same. Only comparing the lists before and after tells.
    if (rebuild) {
        Clip::Snapshot after = c.Snap();
        changed = after != before;
        lowest = Clip::FirstDifference(before, after);
    }
    // Sprites the replay did not take back end here, after the comparison, so that no new clip
    // could get the address of one of them while addresses were compared.
    old.clear();
    // Must be set before the actions run, because they read the current frame from it.
    c.frame = target;
    if (changed) {
        dirty_ = true;
        // Changes inside a sprite count at the sprite's place on the root.
        changedFrom_ = std::min(changedFrom_, c.parent ? c.rootDepth : lowest);
    }
    if (runActions) RunActions(c);
}

// An action that jumps calls Goto, which comes back here for the new frame. The nesting count ends
// two frames that keep sending the clip to each other.
void Movie::RunActions(Clip& c) {
    if (c.frame < 0 || actionNesting_ >= kMaxActionNesting) return;
    ++actionNesting_;
    // Fixed before the loop: after a jump the remaining actions still come from the frame that was
    // entered first, though they act on the clip where it now stands.
    const std::vector<Action>& actions = c.timeline.frames[static_cast<std::size_t>(c.frame)].actions;
    for (const Action& a : actions) {
        switch (a.kind) {
        case Action::Kind::Stop: c.playing = false; break;
        case Action::Kind::Play: c.playing = true; break;
        // Each jump stops the clip; a Play later in the same list sets it going again.
        case Action::Kind::NextFrame: c.playing = false; Goto(c, c.frame + 1, true); break;
        case Action::Kind::PreviousFrame: c.playing = false; Goto(c, c.frame - 1, true); break;
        case Action::Kind::GotoFrame: c.playing = false; Goto(c, a.frame, true); break;
        case Action::Kind::GotoLabel: {
            auto it = c.timeline.labels.find(a.label);
            // An unknown label changes nothing, not even whether the clip plays.
            if (it == c.timeline.labels.end()) break;
            c.playing = false;
            Goto(c, it->second, true);
            break;
        }
        }
    }
    --actionNesting_;
}

// Moves a clip and the sprites in it on by one frame. A sprite's step changes only lists at or
// below its own, so the loop over this list stays valid. A stopped clip still lets its sprites
// move.
void Movie::Tick(Clip& c, bool isRoot) {
    // Sprites already on the list move first; one placed by this very step
    // shows its first frame until the next.
    for (auto& [depth, inst] : c.list)
        if (inst.clip) Tick(*inst.clip, false);
    int n = c.FrameCount();
    if (!c.playing || n <= 1) return;
    int next = c.frame + 1;
    // With 10 frames, the step from frame 9 gives 10 and wraps to 0, which Goto handles as a
    // rewind. Sprites wrap whatever the loop setting; a root without looping stops on its last
    // frame.
    if (next >= n) {
        if (isRoot && !loop_) {
            c.playing = false;
            return;
        }
        next = 0;
    }
    Goto(c, next, true);
}

// True only when no further Tick can move this clip or a sprite inside it. The movie box stops its
// timer on this answer, so a wrong true would freeze the picture.
bool Movie::ClipStatic(const Clip& c, bool isRoot) const {
    if (c.playing && c.FrameCount() > 1) {
        // A root that will not loop is done at its last frame.
        if (!(isRoot && !loop_ && c.frame == c.FrameCount() - 1)) return false;
    }
    for (const auto& [depth, inst] : c.list)
        if (inst.clip && !ClipStatic(*inst.clip, false)) return false;
    return true;
}

int Movie::FrameCount() const { return stage_ ? stage_->FrameCount() : 0; }
int Movie::CurrentFrame() const { return stage_ ? stage_->frame : -1; }
bool Movie::Playing() const { return stage_ && stage_->playing; }
void Movie::Play() { if (stage_) stage_->playing = true; }
// Halts the root timeline alone; sprites on its list still move with each Advance.
void Movie::Stop() { if (stage_) stage_->playing = false; }

void Movie::GotoFrame(int index) {
    if (stage_) Goto(*stage_, index, true);
}

// One frame step for the whole movie. The lowest changed depth is set back first and then lowered
// by each Goto that changes something, so it describes this step when true is returned.
bool Movie::Advance() {
    if (!stage_) return false;
    changedFrom_ = std::numeric_limits<int>::max();
    Tick(*stage_, true);
    bool changed = dirty_;
    dirty_ = false;
    return changed;
}

bool Movie::Static() const { return !stage_ || ClipStatic(*stage_, true); }

// Lists the root's objects only, not what is inside sprites. An object that is no sprite has frame
// -1.
std::vector<DisplayItem> Movie::DisplayList() const {
    std::vector<DisplayItem> out;
    if (!stage_) return out;
    for (const auto& [depth, inst] : stage_->list) {
        DisplayItem item{depth, inst.character, inst.matrix, inst.color, -1, false};
        if (inst.clip) {
            item.spriteFrame = inst.clip->frame;
            item.spritePlaying = inst.clip->playing;
        }
        out.push_back(item);
    }
    return out;
}

const Shape* Movie::FindShape(std::uint16_t id) const {
    auto it = shapes_.find(id);
    return it == shapes_.end() ? nullptr : &it->second;
}
const QImage* Movie::FindBitmap(std::uint16_t id) const {
    auto it = bitmaps_.find(id);
    return it == bitmaps_.end() ? nullptr : &it->second;
}
// The result points into the map, and NewClip keeps a reference to it for the life of the clip.
const Timeline* Movie::FindSprite(std::uint16_t id) const {
    auto it = sprites_.find(id);
    return it == sprites_.end() ? nullptr : &it->second;
}

// --- drawing ---------------------------------------------------------------

namespace {

QImage Recolored(const QImage& src, const ColorTransform& cx) {
    // Colours are changed on plain, not premultiplied, values, or the offsets would act on
    // channels already scaled by alpha.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // fromRgba keeps the pixel's alpha; building a QColor straight from the QRgb would
            // make it opaque.
            QColor c = QColor::fromRgba(line[x]);
            line[x] = cx.Apply(c).rgba();
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// `scale`: how many pixels a twip of the shape covers.
void Stroke(QPainter& p, const ShapeOp& op, double scale, const ColorTransform& cx) {
    QColor color = cx.Apply(op.line.color);
    if (op.line.width * scale >= 1.0 && !op.outline.isEmpty()) {
        p.fillPath(op.outline, color);
        return;
    }
    QPen pen(color);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCosmetic(true);  // never thinner than a pixel
    pen.setWidthF(1.0);
    p.strokePath(op.path, pen);
}

// `image`: the bitmap the style names, if the movie has it.
void FillBitmap(QPainter& p, const QPainterPath& path, const FillStyle& f, const QImage* image,
                const ColorTransform& cx) {
    if (!image || !f.matrix.isInvertible()) return;
    QBrush brush;
    double opacity = 1.0;
    // A plain fade is the painter's opacity, which spares recolouring every pixel of the bitmap at
    // each draw.
    bool alphaOnly = cx.mul[0] == 1 && cx.mul[1] == 1 && cx.mul[2] == 1 && cx.add[0] == 0 && cx.add[1] == 0 &&
                     cx.add[2] == 0 && cx.add[3] == 0;
    if (cx.IsIdentity()) {
        brush = QBrush(*image);
    } else if (alphaOnly) {
        brush = QBrush(*image);
        opacity = std::clamp(cx.mul[3], 0.0, 1.0);
    } else {
        brush = QBrush(Recolored(*image, cx));
    }
    brush.setTransform(f.matrix);
    p.save();
    // Multiplied into the opacity already set; the save and restore keep it and the hint from
    // reaching the next fill.
    p.setOpacity(p.opacity() * opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform, f.smooth && p.testRenderHint(QPainter::Antialiasing));
    p.fillPath(path, brush);
    p.restore();
}

void FillGradient(QPainter& p, const QPainterPath& path, const FillStyle& f, const ColorTransform& cx) {
    QGradientStops stops;
    for (const QGradientStop& st : f.stops) stops.push_back({st.first, cx.Apply(st.second)});
    // Such a matrix squeezes the gradient to a line or point, so the path takes the last stop's
    // colour.
    if (!f.matrix.isInvertible()) {
        p.fillPath(path, stops.back().second);
        return;
    }
    QGradient::Spread spread = f.spread == 1 ? QGradient::ReflectSpread
                               : f.spread == 2 ? QGradient::RepeatSpread
                                               : QGradient::PadSpread;
    // Gradients are laid out on a square of 32768 twips round the origin,
    // which the style's matrix places in the shape.
    QBrush brush;
    if (f.kind == FillStyle::Kind::Linear) {
        QLinearGradient g(-16384, 0, 16384, 0);
        g.setStops(stops);
        g.setSpread(spread);
        brush = QBrush(g);
    } else {
        QRadialGradient g(0, 0, 16384);
        g.setStops(stops);
        g.setSpread(spread);
        brush = QBrush(g);
    }
    // Places the gradient in the shape's own coordinates; the painter's transform then carries it
    // to the box with the path.
    brush.setTransform(f.matrix);
    p.fillPath(path, brush);
}

}  // namespace

void Movie::DrawShape(QPainter& p, const Shape& s, const QTransform& world, const ColorTransform& cx) const {
    // Replaces the painter's transform, so `world` must hold the whole way from shape to box.
    p.setTransform(world);
    // The root of the area factor: a shape scaled by 2 one way and 8 the other counts as scaled by
    // 4.
    double scale = std::sqrt(std::abs(world.determinant()));
    for (const ShapeOp& op : s.ops) {
        const FillStyle& f = op.fill;
        if (op.stroke) Stroke(p, op, scale, cx);
        else if (f.kind == FillStyle::Kind::Solid) p.fillPath(op.path, cx.Apply(f.color));
        else if (f.kind == FillStyle::Kind::Bitmap) FillBitmap(p, op.path, f, FindBitmap(f.bitmapId), cx);
        else FillGradient(p, op.path, f, cx);
    }
}

// Draws the list from the lowest depth up. The depth range, with `toDepth` excluded, applies to
// this list alone; a sprite within it is drawn whole.
void Movie::DrawClip(QPainter& p, const Clip& c, const QTransform& world, const ColorTransform& cx, int nesting,
                     int fromDepth, int toDepth) const {
    if (nesting > kMaxNesting) return;
    for (const auto& [depth, inst] : c.list) {
        if (depth < fromDepth || depth >= toDepth) continue;
        if (inst.clipDepth) continue;  // masks are not played: neither drawn nor applied
        // The object's own colour change comes first, then that of the sprites round it; the
        // matrix product below has the same order.
        ColorTransform color = inst.color.Then(cx);
        if (color.mul[3] <= 0 && color.add[3] <= 0) continue;  // fully faded out
        QTransform m = inst.matrix * world;
        if (inst.clip) {
            DrawClip(p, *inst.clip, m, color, nesting + 1, 0, std::numeric_limits<int>::max());
        } else if (const Shape* s = FindShape(inst.character)) {
            DrawShape(p, *s, m, color);
        }
    }
}

void Movie::Render(QPainter& p, const QRectF& box, std::optional<QColor> background, bool antialias) const {
    RenderLayers(p, box, background, antialias, 0, std::numeric_limits<int>::max(), true);
}

// Drawing depths 0 to n with the background and then n upwards without it builds the same picture
// as one full pass. The movie box uses this to keep the unmoving lower part.
void Movie::RenderLayers(QPainter& p, const QRectF& box, std::optional<QColor> background, bool antialias,
                         int fromDepth, int toDepth, bool fillBackground) const {
    p.save();
    p.resetTransform();
    if (fillBackground) p.fillRect(box, background.value_or(background_));
    QRectF stage = header_.stage;
    if (loaded_ && stage_ && stage.width() > 0 && stage.height() > 0) {
        // The smaller ratio fits the whole stage: 200 by 100 in a box of 100 by 100 gives 0.5, so
        // it covers 100 by 50 with 25 free above and below.
        double s = std::min(box.width() / stage.width(), box.height() / stage.height());
        if (s > 0 && std::isfinite(s)) {
            double w = stage.width() * s, h = stage.height() * s;
            double ox = box.x() + (box.width() - w) / 2, oy = box.y() + (box.height() - h) / 2;
            // Applied left to right: the stage corner moves to the origin, is scaled, then
            // centred.
            QTransform world = QTransform::fromTranslate(-stage.x(), -stage.y()) * QTransform::fromScale(s, s) *
                               QTransform::fromTranslate(ox, oy);
            p.setRenderHint(QPainter::Antialiasing, antialias);
            p.setRenderHint(QPainter::SmoothPixmapTransform, antialias);
            // Keeps objects beyond the stage edge out of the margins. It is set before DrawShape
            // changes the transform, since the rectangle is read in the current one.
            p.setClipRect(QRectF(ox, oy, w, h), Qt::IntersectClip);
            DrawClip(p, *stage_, world, ColorTransform{}, 0, fromDepth, toDepth);
        }
    }
    p.restore();
}

QImage Movie::RenderImage(QSize size, std::optional<QColor> background) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Render(p, QRectF(QPointF(0, 0), QSizeF(size)), background);
    // Painting must be finished before the image is handed back.
    p.end();
    return image;
}

}  // namespace flash
