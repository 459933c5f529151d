/*
 * Builds a complete SWF movie in memory as a list of tags, then hands it to Movie. Definitions
 * come first, since a tag may only use characters defined before it: the bitmap before the tile it
 * fills, the star before the sprite that turns it. Placement tags follow, with a ShowFrame closing
 * each root frame. The demo constants tie the parts together: an id given to a Build is the one
 * placed later, and kRootFrames sets the loop, the fade's period and the header's frame count.
 */
#include "tools/makeswf/DemoMovie.h"

#include <cmath>
#include <numbers>

namespace swfw {

// The path starts at angle 0 and runs clockwise on screen, as y grows downward, so fill 1, the
// right-hand side, is the inside.
void Circle(ShapeBuilder& s, std::int32_t cx, std::int32_t cy, std::int32_t r) {
    const double pi = std::numbers::pi;
    auto at = [&](double angle, double radius) {
        return std::pair<std::int32_t, std::int32_t>{
            cx + static_cast<std::int32_t>(std::lround(std::cos(angle) * radius)),
            cy + static_cast<std::int32_t>(std::lround(std::sin(angle) * radius))};
    };
    auto [x0, y0] = at(0, r);
    s.MoveTo(x0, y0);
    // The tangents at two points 45 degrees apart meet halfway between them at this distance: for
    // r = 1500 about 1624. With the control point there, neighbouring curves join without a
    // corner.
    double control = r / std::cos(pi / 8);
    for (int k = 1; k <= 8; ++k) {
        auto [qx, qy] = at((k - 0.5) * pi / 4, control);
        // The last curve ends on the very starting point rather than a computed one, so rounding
        // cannot leave a gap.
        auto [ax, ay] = k == 8 ? std::pair{x0, y0} : at(k * pi / 4, r);
        s.CurveTo(qx, qy, ax, ay);
    }
}

// Gives 1.0 at frame 0 and 0.3 at frame 18. The period is the whole root timeline, so the loop has
// no jump.
double StarAlpha(int frame) {
    return 0.65 + 0.35 * std::cos(2 * std::numbers::pi * frame / demo::kRootFrames);
}

Bytes DemoMovie(bool compressed) {
    using namespace demo;
    const std::int32_t mid = kStage / 2;
    std::vector<Bytes> tags;
    tags.push_back(SetBackground({18, 28, 64}));

    // A warm disc, light at its centre.
    ShapeBuilder disc(3);
    // A gradient is defined on a square from -16384 to 16384; the scale shrinks it to the disc's
    // radius.
    disc.Bounds(-1500, 1500, -1500, 1500)
        .Fills({Fill::RadialGradient(Matrix::Scale(1500.0 / 16384, 1500.0 / 16384),
                                     {{{0, {255, 236, 150, 255}}, {150, {240, 150, 40, 255}}, {255, {150, 40, 30, 255}}}})})
        .Style(-1, 1, -1);
    Circle(disc, 0, 0, 1500);
    tags.push_back(Tag(disc.TagCode(), disc.Build(kDisc), true));

    // A small bitmap: a cross-hatch with a transparent border.
    const int n = 32;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(n * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool edge = x < 2 || y < 2 || x >= n - 2 || y >= n - 2;
            // Adding n keeps x - y positive. Division rounds toward zero, so without it the stripe
            // around x = y would come out nearly twice as wide.
            bool hatch = ((x + y) / 4) % 2 == 0 || ((x - y + n) / 4) % 2 == 0;
            std::uint32_t a = edge ? 0 : 230;
            std::uint32_t rgb = hatch ? 0x2060C0 : 0xF0F4FF;
            px[static_cast<std::size_t>(y * n + x)] = (a << 24) | rgb;
        }
    tags.push_back(DefineBitsLossless2(kPattern, n, n, px));
    ShapeBuilder tile(2);
    // At 20 twips a pixel the 32 pixels span 640 twips, from -320 to 320, just the square.
    tile.Bounds(-320, 320, -320, 320)
        .Fills({Fill::BitmapFill(kPattern, Matrix::Scale(20, 20, -320, -320), true)})
        .Style(-1, 1, -1)
        .Rect(-320, -320, 320, 320);
    tags.push_back(Tag(tile.TagCode(), tile.Build(kTile), true));

    // A four-pointed star, outlined.
    ShapeBuilder star(3);
    star.Bounds(-900, 900, -900, 900)
        .Fills({Fill::LinearGradient(Matrix::Scale(1800.0 / 32768, 1800.0 / 32768),
                                     {{{0, {255, 255, 255, 255}}, {255, {120, 200, 255, 255}}}})})
        .Lines({{30, {255, 255, 255, 200}}})
        .Style(-1, 1, 1)
        .MoveTo(0, -900)
        .CurveTo(150, -150, 900, 0)
        .CurveTo(150, 150, 0, 900)
        .CurveTo(-150, 150, -900, 0)
        .CurveTo(-150, -150, 0, -900);
    tags.push_back(Tag(star.TagCode(), star.Build(kStar), true));

    // The spinner turns the star a full quarter over its own timeline (the
    // star repeats every quarter turn), whatever the root is doing.
    std::vector<Bytes> spin;
    for (int f = 0; f < kSpinnerFrames; ++f) {
        PlaceObject2 p;
        p.depth = 1;
        // The first frame places the star; later ones only move what is already at that depth, so
        // they carry no character.
        p.move = f > 0;
        if (f == 0) p.character = kStar;
        p.hasMatrix = true;
        // Each frame adds 3.75 degrees. The last stands at 86.25, so going back to frame 0 is one
        // more equal step.
        p.matrix = Matrix::Rotate(f * (std::numbers::pi / 2) / kSpinnerFrames, 1.0, 0, 0);
        spin.push_back(p.Build());
        spin.push_back(ShowFrame());
    }
    tags.push_back(DefineSprite(kSpinner, kSpinnerFrames, spin));

    ShapeBuilder ring(3);
    ring.Bounds(-1800, 1800, -1800, 1800).Fills({Fill::SolidColor({255, 255, 255, 255})}).Style(-1, 1, -1);
    Circle(ring, 0, 0, 1800);
    // The explicit 0 is needed, as -1 would keep fill 1 from the outer circle and fill the hole.
    ring.Style(1, 0, -1);  // the inner circle runs the same way: its inside is the hole
    Circle(ring, 0, 0, 1640);
    tags.push_back(Tag(ring.TagCode(), ring.Build(kRing), true));

    // Back to front: the ring and the disc stand still, so a player that
    // keeps what does not change draws them once; the tile circles and the
    // star turns (in its sprite) and fades (by the root's colour transform).
    tags.push_back(FrameLabel("start"));
    auto at = [](std::uint16_t depth, int character, Matrix m) {
        PlaceObject2 p;
        p.depth = depth;
        p.character = character;
        p.hasMatrix = true;
        p.matrix = m;
        return p;
    };
    tags.push_back(at(kRingDepth, kRing, Matrix::Translate(mid, mid)).Build());
    tags.push_back(at(kDiscDepth, kDisc, Matrix::Translate(mid, mid)).Build());
    for (int f = 0; f < kRootFrames; ++f) {
        double t = static_cast<double>(f) / kRootFrames;
        // The quarter turn taken off starts the tile at the top: frame 0 puts it at (1930, 780),
        // frame 9 at (3080, 1930).
        double a = t * 2 * std::numbers::pi - std::numbers::pi / 2;
        PlaceObject2 tile = at(kTileDepth, f == 0 ? kTile : -1,
                               Matrix::Rotate(-a, 0.6, mid + static_cast<std::int32_t>(std::lround(1150 * std::cos(a))),
                                              mid + static_cast<std::int32_t>(std::lround(1150 * std::sin(a)))));
        tile.move = f > 0;
        tags.push_back(tile.Build());
        PlaceObject2 star = at(kSpinnerDepth, f == 0 ? kSpinner : -1, Matrix::Translate(mid, mid));
        star.move = f > 0;
        // Later frames send the colour alone, and the star keeps the position from frame 0.
        star.hasMatrix = f == 0;
        star.hasColor = true;
        star.color.hasMul = true;
        star.color.mul[3] = static_cast<std::int32_t>(std::lround(256 * StarAlpha(f)));
        tags.push_back(star.Build());
        tags.push_back(ShowFrame());
    }
    tags.push_back(End());
    Header h;
    h.compressed = compressed;
    h.width = kStage;
    h.height = kStage;
    h.rate = kRate;
    h.frames = kRootFrames;
    return Movie(h, tags);
}

}  // namespace swfw
