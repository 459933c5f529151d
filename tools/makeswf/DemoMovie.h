// The demo movie of the viewer's movie box: an animated emblem.
#pragma once

#include "tools/makeswf/SwfWriter.h"

namespace swfw {

// Character ids and depths of the demo, for those who inspect it.
namespace demo {
constexpr std::uint16_t kDisc = 1;     // radial gradient disc
constexpr std::uint16_t kPattern = 2;  // the bitmap
constexpr std::uint16_t kTile = 3;     // square filled with the bitmap
constexpr std::uint16_t kStar = 4;     // linear gradient star with an outline
constexpr std::uint16_t kSpinner = 5;  // sprite turning the star on its own timeline
constexpr std::uint16_t kRing = 6;     // ring round the disc
constexpr std::uint16_t kRingDepth = 1;
constexpr std::uint16_t kDiscDepth = 2;
constexpr std::uint16_t kTileDepth = 3;
constexpr std::uint16_t kSpinnerDepth = 4;
constexpr int kStage = 3860;           // 193 pixels
constexpr int kRootFrames = 36;
constexpr int kSpinnerFrames = 24;
constexpr double kRate = 8;
}  // namespace demo

Bytes DemoMovie(bool compressed = true);
// The star's opacity at a frame of the root: it fades to 0.3 and back.
double StarAlpha(int frame);

// A circle of radius r round (cx, cy) as eight quadratic curves.
void Circle(ShapeBuilder& s, std::int32_t cx, std::int32_t cy, std::int32_t r);

}  // namespace swfw
