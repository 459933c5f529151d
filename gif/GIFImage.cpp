#include "gif/GIFImage.h"

#include <gif_lib.h>

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vcl/SysUtils.h"

namespace gif {
namespace {

// giflib pulls its input through a callback; this one hands out the stored
// bytes and never more than are left, so a short file is a read failure.
struct MemorySource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

int ReadFromMemory(GifFileType* file, GifByteType* buffer, int length) {
    auto* source = static_cast<MemorySource*>(file->UserData);
    if (length <= 0) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(length), source->size - source->pos);
    if (n > 0) std::memcpy(buffer, source->data + source->pos, n);
    source->pos += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* file) const {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void Fail(const std::string& why) { throw vcl::EReadError(why); }

[[noreturn]] void FailGiflib(int code) {
    // Our reader has no file behind it: running out of bytes means the
    // picture was cut short, which giflib words as a failed read.
    if (code == D_GIF_ERR_READ_FAILED) Fail("GIF image is truncated");
    const char* text = GifErrorString(code);
    Fail(text ? std::string("GIF image is corrupted: ") + text : std::string("GIF image is corrupted"));
}

void CheckDimensions(int width, int height) {
    if (width <= 0 || height <= 0) Fail("GIF image has no pixels");
    if (width > TGIFImage::kMaxSide || height > TGIFImage::kMaxSide ||
        static_cast<long long>(width) * height > TGIFImage::kMaxPixels)
        Fail("GIF image is too large");
}

// The rows of a frame in the order they are stored: top to bottom, or the
// four passes of an interlaced frame.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr int start[] = {0, 4, 2, 1};
    constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

// Reads the records up to the first frame and its descriptor. Answers the
// transparent colour named by the graphic control block that precedes the
// frame; other extensions do not change the picture.
int FindFrame(GifFileType* file) {
    int transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file, &type) == GIF_ERROR) FailGiflib(file->Error);
        if (type == TERMINATE_RECORD_TYPE) Fail("GIF image contains no frame");
        if (type == IMAGE_DESC_RECORD_TYPE) break;
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(file, &code, &block) == GIF_ERROR) FailGiflib(file->Error);
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparentIndex = control.TransparentColor;
        }
        while (block)
            if (DGifGetExtensionNext(file, &block) == GIF_ERROR) FailGiflib(file->Error);
    }
    if (DGifGetImageDesc(file) == GIF_ERROR) FailGiflib(file->Error);
    return transparentIndex;
}

using Palette = std::array<QRgb, 256>;

// Indexes beyond a short colour table are drawn black rather than read
// from past its end.
Palette ReadPalette(const ColorMapObject& map) {
    Palette palette;
    palette.fill(qRgb(0, 0, 0));
    const int colours = std::clamp(map.ColorCount, 0, 256);
    for (int i = 0; i < colours; ++i)
        palette[static_cast<std::size_t>(i)] = qRgb(map.Colors[i].Red, map.Colors[i].Green, map.Colors[i].Blue);
    return palette;
}

QRgb BackgroundColour(const GifFileType& file) {
    if (file.SColorMap && file.SBackGroundColor >= 0 && file.SBackGroundColor < file.SColorMap->ColorCount) {
        const GifColorType& c = file.SColorMap->Colors[file.SBackGroundColor];
        return qRgb(c.Red, c.Green, c.Blue);
    }
    return qRgb(0, 0, 0);
}

// The frame's indexes, row after row from the top. They grow with what has
// been decoded, so a file that declares a large frame and then stops costs
// no more than its bytes.
std::vector<GifPixelType> ReadIndexes(GifFileType* file, const GifImageDesc& frame) {
    const auto frameWidth = static_cast<std::size_t>(frame.Width);
    std::vector<GifPixelType> indexes;
    for (int row : RowOrder(frame.Height, frame.Interlace)) {
        const std::size_t end = (static_cast<std::size_t>(row) + 1) * frameWidth;
        if (indexes.size() < end) indexes.resize(end);
        if (DGifGetLine(file, indexes.data() + end - frameWidth, frame.Width) == GIF_ERROR)
            FailGiflib(file->Error);
    }
    return indexes;
}

struct Frame {
    GifImageDesc place{};  // offset and size on the logical screen
    int transparentIndex = NO_TRANSPARENT_COLOR;
    Palette palette;
    std::vector<GifPixelType> indexes;
};

struct Canvas {
    QImage opaque;
    QImage transparent;  // null when the frame names no transparent colour
};

// The frame goes at its offset on the logical screen, the rest of which
// shows the background; what lies outside the screen is dropped.
Canvas Compose(const Frame& frame, int screenWidth, int screenHeight, QRgb background) {
    Canvas canvas;
    canvas.opaque = QImage(screenWidth, screenHeight, QImage::Format_RGB32);
    if (canvas.opaque.isNull()) Fail("Not enough memory for the GIF image");
    canvas.opaque.fill(background);
    QImage& mask = canvas.transparent;
    if (frame.transparentIndex != NO_TRANSPARENT_COLOR) {
        mask = QImage(screenWidth, screenHeight, QImage::Format_Mono);
        if (mask.isNull()) Fail("Not enough memory for the GIF image");
        mask.fill(0);
    }

    const auto frameWidth = static_cast<std::size_t>(frame.place.Width);
    const int left = frame.place.Left, top = frame.place.Top;
    const int visibleWidth = std::min(frame.place.Width, screenWidth - left);
    const int visibleHeight = std::min(frame.place.Height, screenHeight - top);
    for (int y = 0; y < visibleHeight; ++y) {
        const GifPixelType* in = frame.indexes.data() + static_cast<std::size_t>(y) * frameWidth;
        auto* out = reinterpret_cast<QRgb*>(canvas.opaque.scanLine(top + y)) + left;
        uchar* bits = mask.isNull() ? nullptr : mask.scanLine(top + y);
        for (int x = 0; x < visibleWidth; ++x) {
            out[x] = frame.palette[in[x]];
            if (bits && in[x] == frame.transparentIndex) {
                const int cx = left + x;
                bits[cx >> 3] |= static_cast<uchar>(0x80u >> (cx & 7));
            }
        }
    }
    return canvas;
}

struct Registration {
    Registration() {
        vcl::TFileFormatsList::Instance().Add("TGIFImage", "gif",
                                               [] { return std::make_unique<TGIFImage>(); });
    }
} registration;

}  // namespace

void TGIFImage::ReadData(const std::uint8_t* data, std::size_t size) {
    // giflib looks only at "GIF"; the two published versions are all we read.
    if (!data || size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        Fail("Not a GIF image");
    MemorySource source{data, size, 0};
    int error = 0;
    GifHandle file(DGifOpen(&source, ReadFromMemory, &error));
    if (!file) FailGiflib(error);

    const int screenWidth = file->SWidth;
    const int screenHeight = file->SHeight;
    CheckDimensions(screenWidth, screenHeight);

    Frame frame;
    frame.transparentIndex = FindFrame(file.get());
    frame.place = file->Image;
    CheckDimensions(frame.place.Width, frame.place.Height);
    const ColorMapObject* map = frame.place.ColorMap ? frame.place.ColorMap : file->SColorMap;
    if (!map) Fail("GIF image has no colour table");
    frame.palette = ReadPalette(*map);
    frame.indexes = ReadIndexes(file.get(), frame.place);

    Canvas canvas = Compose(frame, screenWidth, screenHeight, BackgroundColour(*file));
    opaque_ = std::move(canvas.opaque);
    transparent_ = std::move(canvas.transparent);
    masked_ = QImage();
    if (Transparent()) BuildMasked();
}

void TGIFImage::SetTransparent(bool value) {
    vcl::TGraphic::SetTransparent(value);
    if (value && masked_.isNull()) BuildMasked();
}

void TGIFImage::BuildMasked() {
    if (opaque_.isNull() || transparent_.isNull()) return;
    QImage masked = opaque_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < masked.height(); ++y) {
        const uchar* bits = transparent_.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if (bits[x >> 3] & (0x80u >> (x & 7))) line[x] = 0;
    }
    masked_ = std::move(masked);
}

void TGIFImage::Draw(QPainter& painter, int x, int y) const {
    const QImage& image = (Transparent() && !masked_.isNull()) ? masked_ : opaque_;
    if (!image.isNull()) painter.drawImage(x, y, image);
}

}  // namespace gif
