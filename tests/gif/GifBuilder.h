// Small GIF files for tests, written by giflib's encoder into memory, with
// the offsets of their parts so that a test can damage them on purpose.
#pragma once

#include <gif_lib.h>

#include <QImage>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace giftest {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<QRgb> localColours;  // empty: the frame uses the global table
    int transparent = -1;            // index named transparent, or none
    std::vector<std::uint8_t> indexes;  // width * height, row by row, top to bottom
};

struct Recipe {
    int screenWidth = 0, screenHeight = 0;
    std::vector<QRgb> globalColours;  // empty: no global table
    int background = 0;
    bool gif89 = true;
    std::vector<Frame> frames;
};

struct Built {
    Bytes bytes;
    std::size_t firstImageDescriptor = 0;  // offset of the first frame's 0x2C
};

// A frame's indexes from a formula of the position, so that every pixel
// has its own predictable value.
inline std::vector<std::uint8_t> Pattern(int width, int height, int colours, int seed = 0) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>((x * 7 + y * 3 + seed) % colours);
    return out;
}

// A palette of distinct colours of the given (power of two) size.
inline std::vector<QRgb> Palette(int size, int seed = 0) {
    std::vector<QRgb> colours;
    for (int i = 0; i < size; ++i)
        colours.push_back(qRgb((i * 37 + seed * 11) & 0xff, (i * 91 + 17 + seed) & 0xff, (i * 53 + 101) & 0xff));
    return colours;
}

namespace detail {
inline int Collect(GifFileType* file, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(file->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct Map {
    explicit Map(const std::vector<QRgb>& colours) {
        if (colours.empty()) return;
        std::vector<GifColorType> c;
        for (QRgb rgb : colours)
            c.push_back({static_cast<GifByteType>(qRed(rgb)), static_cast<GifByteType>(qGreen(rgb)),
                         static_cast<GifByteType>(qBlue(rgb))});
        map = GifMakeMapObject(static_cast<int>(c.size()), c.data());
        if (!map) throw std::runtime_error("colour table size must be a power of two");
    }
    ~Map() { GifFreeMapObject(map); }
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;
    ColorMapObject* map = nullptr;
};
}  // namespace detail

inline Built Build(const Recipe& recipe) {
    Built built;
    int error = 0;
    GifFileType* gif = EGifOpen(&built.bytes, detail::Collect, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    auto check = [&](int rc) {
        if (rc == GIF_ERROR) {
            const int code = gif->Error;
            int ignored = 0;
            EGifCloseFile(gif, &ignored);
            throw std::runtime_error(GifErrorString(code));
        }
    };
    EGifSetGifVersion(gif, recipe.gif89);
    detail::Map global(recipe.globalColours);
    check(EGifPutScreenDesc(gif, recipe.screenWidth, recipe.screenHeight, 8, recipe.background, global.map));
    bool first = true;
    for (const Frame& frame : recipe.frames) {
        if (frame.transparent >= 0) {
            GraphicsControlBlock control{};
            control.TransparentColor = frame.transparent;
            GifByteType ext[4];
            const std::size_t n = EGifGCBToExtension(&control, ext);
            check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext));
        }
        detail::Map local(frame.localColours);
        if (first) built.firstImageDescriptor = built.bytes.size();
        first = false;
        check(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local.map));
        // giflib takes an interlaced frame's rows in the order they are stored.
        std::vector<int> rows;
        if (frame.interlaced) {
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < frame.height; y += step[pass]) rows.push_back(y);
        } else {
            for (int y = 0; y < frame.height; ++y) rows.push_back(y);
        }
        for (int y : rows) {
            auto* line = const_cast<GifPixelType*>(frame.indexes.data() + static_cast<std::size_t>(y * frame.width));
            check(EGifPutLine(gif, line, frame.width));
        }
    }
    if (EGifCloseFile(gif, &error) == GIF_ERROR) throw std::runtime_error("EGifCloseFile failed");
    return built;
}

inline void PutLe16(Bytes& bytes, std::size_t at, int value) {
    bytes.at(at) = static_cast<std::uint8_t>(value & 0xff);
    bytes.at(at + 1) = static_cast<std::uint8_t>((value >> 8) & 0xff);
}

}  // namespace giftest
