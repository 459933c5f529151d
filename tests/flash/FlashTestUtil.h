// Small helpers of the movie tests: movies made with our writer, loaded and
// drawn offscreen.
#pragma once

#include "flash/Movie.h"
#include "tools/makeswf/SwfWriter.h"

#include <QColor>
#include <QImage>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace flashtest {

using swfw::Bytes;

inline std::unique_ptr<flash::Movie> Load(const Bytes& bytes) {
    auto m = std::make_unique<flash::Movie>();
    m->Load(bytes.data(), bytes.size());
    return m;
}

// A movie of `w` x `h` twips made of `tags`, End added.
inline Bytes MovieOf(std::vector<Bytes> tags, int w = 2000, int h = 2000, double rate = 10,
                     bool compressed = false) {
    tags.push_back(swfw::End());
    swfw::Header hd;
    hd.width = w;
    hd.height = h;
    hd.rate = rate;
    hd.compressed = compressed;
    return swfw::Movie(hd, tags);
}

inline Bytes ShapeTag(swfw::ShapeBuilder& s, std::uint16_t id) {
    return swfw::Tag(s.TagCode(), s.Build(id), true);
}

// A filled rectangle (twips), DefineShape3.
inline Bytes RectShape(std::uint16_t id, swfw::Rgba color, int x0, int y0, int x1, int y1) {
    swfw::ShapeBuilder s(3);
    s.Bounds(x0, x1, y0, y1).Fills({swfw::Fill::SolidColor(color)}).Style(-1, 1, -1).Rect(x0, y0, x1, y1);
    return ShapeTag(s, id);
}

inline Bytes Place(std::uint16_t character, std::uint16_t depth, swfw::Matrix m = {}) {
    swfw::PlaceObject2 p;
    p.character = character;
    p.depth = depth;
    p.hasMatrix = true;
    p.matrix = m;
    return p.Build();
}

inline Bytes MoveTo(std::uint16_t depth, swfw::Matrix m) {
    swfw::PlaceObject2 p;
    p.depth = depth;
    p.move = true;
    p.hasMatrix = true;
    p.matrix = m;
    return p.Build();
}

// Colour distance, channel by channel.
inline int Distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
                     std::abs(a.alpha() - b.alpha())});
}

inline QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

inline std::string Describe(QColor c) {
    return "rgba(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) +
           "," + std::to_string(c.alpha()) + ")";
}

// The name of a table case, as a test's name may spell it: each character
// other than a letter or digit becomes '_'.
inline constexpr auto CaseName = [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
};

inline bool Contains(const std::vector<std::string>& problems, const std::string& part) {
    for (const std::string& p : problems)
        if (p.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace flashtest
