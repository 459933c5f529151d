/*
 * Turns painted images into files: a 256-colour GIF through giflib and a 16-colour icon assembled
 * byte by byte. For a GIF, a median cut picks the palette from the picture's histogram, each pixel
 * is mapped to its nearest entry, and the indexes go to giflib in the order the format needs. The
 * icon skips the palette search and matches against a fixed table with the same colour distance.
 * Write failures leave both writers as exceptions.
 */
#include "Encode.h"

#include <gif_lib.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kPaletteSize = 256;
constexpr int kWhiteIndex = 1;
// The top byte is zero, so a pixel must be masked with 0xffffff before it is compared with this.
constexpr QRgb kWhite = 0xffffffu;

struct Colour {
    QRgb rgb;
    std::uint32_t count;
};

int Channel(QRgb c, int channel) { return channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c); }

// A box of the median cut: a range of the colour list.
struct Box {
    // Half-open: end is one past the last colour. A box holds at least one colour, since
    // BuildPalette divides by its weight.
    std::size_t begin, end;
    int longest = 0;  // channel of the widest spread
    int spread = 0;
    std::uint64_t weight = 0;
};

// Recomputes the summary from the colours in range, so it must run whenever a box gets new bounds.
// On equal spreads the earlier channel wins: red, then green, then blue.
void Measure(Box& box, const std::vector<Colour>& colours) {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    box.weight = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            lo[ch] = std::min(lo[ch], Channel(colours[i].rgb, ch));
            hi[ch] = std::max(hi[ch], Channel(colours[i].rgb, ch));
        }
        box.weight += colours[i].count;
    }
    box.spread = -1;
    for (int ch = 0; ch < 3; ++ch)
        if (hi[ch] - lo[ch] > box.spread) box.spread = hi[ch] - lo[ch], box.longest = ch;
}

// Median cut over the picture's own colours. White is kept out of the boxes:
// it has its fixed index, and no other entry may equal it.
std::vector<QRgb> BuildPalette(const QImage& image) {
    std::unordered_map<QRgb, std::uint32_t> histogram;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x] & 0xffffffu;
            if (c != kWhite) ++histogram[c];
        }
    }
    std::vector<Colour> colours;
    colours.reserve(histogram.size());
    for (const auto& [rgb, count] : histogram) colours.push_back({rgb, count});
    // The hash map's iteration order is unspecified; sorting by value gives the cut a fixed
    // starting order.
    std::sort(colours.begin(), colours.end(), [](const Colour& a, const Colour& b) { return a.rgb < b.rgb; });

    std::vector<Box> boxes;
    if (!colours.empty()) {
        boxes.push_back({0, colours.size()});
        Measure(boxes.back(), colours);
    }
    // One place is kept for white, so 255 boxes are the limit. A picture with fewer colours stops
    // earlier, when no box can be split.
    const std::size_t wanted = kPaletteSize - 1;
    while (boxes.size() < wanted) {
        // Split the box whose colours spread widest, weighted by how many
        // pixels it covers, so large smooth areas and small text both keep
        // their tones.
        auto pick = boxes.end();
        double best = 0;
        for (auto it = boxes.begin(); it != boxes.end(); ++it) {
            if (it->end - it->begin < 2 || it->spread <= 0) continue;
            // The square root damps the pixel count: spread 100 over 10000 pixels scores 10000,
            // spread 200 over 100 pixels scores 2000.
            const double score = static_cast<double>(it->spread) * std::sqrt(static_cast<double>(it->weight));
            if (score > best) best = score, pick = it;
        }
        if (pick == boxes.end()) break;
        Box box = *pick;
        const int ch = box.longest;
        std::sort(colours.begin() + static_cast<std::ptrdiff_t>(box.begin), colours.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [ch](const Colour& a, const Colour& b) { return Channel(a.rgb, ch) < Channel(b.rgb, ch); });
        // Cuts where half the pixels, not half the colours, are passed. The loop stops short of
        // the last colour, so neither side is empty: counts 5,1,1,1 cut after the first colour,
        // 1,1,1,5 after the third.
        std::uint64_t half = 0, seen = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) half += colours[i].count;
        half /= 2;
        std::size_t cut = box.begin + 1;
        for (std::size_t i = box.begin; i < box.end - 1; ++i) {
            seen += colours[i].count;
            cut = i + 1;
            if (seen >= half) break;
        }
        // The low half replaces the split box before the high half is appended, because push_back
        // may reallocate and invalidate pick.
        Box low{box.begin, cut}, high{cut, box.end};
        Measure(low, colours);
        Measure(high, colours);
        *pick = low;
        boxes.push_back(high);
    }

    std::vector<QRgb> palette;
    palette.reserve(kPaletteSize);
    for (const Box& box : boxes) {
        std::uint64_t sum[3] = {0, 0, 0};
        for (std::size_t i = box.begin; i < box.end; ++i)
            for (int ch = 0; ch < 3; ++ch) sum[ch] += static_cast<std::uint64_t>(Channel(colours[i].rgb, ch)) * colours[i].count;
        // Rounding down keeps every mean below pure white.
        palette.push_back(qRgb(static_cast<int>(sum[0] / box.weight), static_cast<int>(sum[1] / box.weight),
                               static_cast<int>(sum[2] / box.weight)));
    }
    // Unused places become black. Inserting white then moves the entries from index 1 up by one
    // and brings the size to 256, which the loop in MapToPalette relies on.
    palette.resize(kPaletteSize - 1, qRgb(0, 0, 0));
    palette.insert(palette.begin() + kWhiteIndex, kWhite);
    return palette;
}

// Weighted squared distance, green counting most and blue least. Alpha is ignored, and the largest
// result, 9 * 255 * 255 = 585225, fits an int.
int Distance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Returns one index per pixel, row after row without padding. Each distinct colour is searched
// once and then cached. Pure white gets index 1, the one entry at distance 0 from it.
std::vector<GifByteType> MapToPalette(const QImage& image, const std::vector<QRgb>& palette) {
    std::unordered_map<QRgb, GifByteType> nearest;
    std::vector<GifByteType> indexes(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    std::size_t k = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x] & 0xffffffu;
            auto it = nearest.find(c);
            if (it == nearest.end()) {
                int best = 0, bestDistance = Distance(c, palette[0]);
                for (int i = 1; i < kPaletteSize; ++i) {
                    const int d = Distance(c, palette[static_cast<std::size_t>(i)]);
                    if (d < bestDistance) best = i, bestDistance = d;
                }
                it = nearest.emplace(c, static_cast<GifByteType>(best)).first;
            }
            indexes[k++] = it->second;
        }
    }
    return indexes;
}

[[noreturn]] void GifFailure(const QString& path, int code) {
    // giflib returns null for a code it doesn't know, hence the fallback text.
    const char* text = GifErrorString(code);
    throw std::runtime_error(path.toStdString() + ": " + (text ? text : "GIF write failed"));
}

}  // namespace

void WritePictureGif(const QImage& source, const QString& path) {
    // The helpers read scan lines as QRgb, which needs a 32-bit format.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const std::vector<QRgb> palette = BuildPalette(image);
    const std::vector<GifByteType> indexes = MapToPalette(image, palette);

    std::array<GifColorType, kPaletteSize> colours{};
    for (int i = 0; i < kPaletteSize; ++i) {
        const QRgb c = palette[static_cast<std::size_t>(i)];
        colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                                                static_cast<GifByteType>(qBlue(c))};
    }
    // giflib copies the colours here, and copies the map again for the screen descriptor, so this
    // map stays ours to free on every path.
    ColorMapObject* map = GifMakeMapObject(kPaletteSize, colours.data());
    if (!map) throw std::runtime_error("out of memory for the colour table");

    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    if (!gif) {
        GifFreeMapObject(map);
        GifFailure(path, error);
    }
    // Doesn't return, as GifFailure throws. The code is passed by value because closing frees gif,
    // and gif->Error with it.
    auto fail = [&](int code) {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
        GifFreeMapObject(map);
        GifFailure(path, code);
    };
    // Must precede the screen descriptor, since that call writes the version stamp.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_ERROR) fail(gif->Error);

    GraphicsControlBlock control{};
    control.UserInputFlag = false;
    control.DelayTime = 0;
    control.TransparentColor = kWhiteIndex;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    // A graphics control block applies to the image that follows, so it goes out before the image
    // descriptor.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) fail(gif->Error);

    // With no local colour map, the image uses the screen's.
    if (EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_ERROR) fail(gif->Error);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = const_cast<GifByteType*>(indexes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()));
        if (EGifPutLine(gif, row, image.width()) == GIF_ERROR) fail(gif->Error);
    }
    // Closing writes the trailer, so it can fail too. The lambda isn't used here because it would
    // close gif a second time.
    if (EGifCloseFile(gif, &error) == GIF_ERROR) {
        GifFreeMapObject(map);
        GifFailure(path, error);
    }
    GifFreeMapObject(map);
    // giflib creates its files readable by the owner alone.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

namespace {

// The standard 16-colour palette, in the order of its indexes.
constexpr std::array<QRgb, 16> kStandard16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
    0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff,
};

void PutLe16(QByteArray& out, unsigned v) {
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}
// Low half first keeps the whole value little-endian: 0x12345678 becomes 78 56 34 12.
void PutLe32(QByteArray& out, std::uint32_t v) {
    PutLe16(out, v & 0xffff);
    PutLe16(out, v >> 16);
}

}  // namespace

// Assembles the whole file in memory, 22 bytes of directory and 744 of image, and opens the output
// only once that is complete.
void WriteIcon16(const QImage& source, const QString& path) {
    constexpr int kSide = 32;
    if (source.width() != kSide || source.height() != kSide) throw std::runtime_error("the icon must be 32x32");
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    constexpr int kXorRow = kSide / 2;  // 4 bits a pixel, already a multiple of 4 bytes
    constexpr int kAndRow = 4;          // 1 bit a pixel, padded to 32 bits
    constexpr std::uint32_t kHeader = 40, kPalette = 16 * 4;
    // 16 * 32 + 4 * 32 = 640 bytes, colour rows and mask rows together.
    constexpr std::uint32_t kImage = kXorRow * kSide + kAndRow * kSide;

    QByteArray out;
    // Directory: reserved, type 1 (icon), one entry.
    PutLe16(out, 0);
    PutLe16(out, 1);
    PutLe16(out, 1);
    out.append(static_cast<char>(kSide));
    out.append(static_cast<char>(kSide));
    out.append(static_cast<char>(16));  // colours
    out.append('\0');
    PutLe16(out, 1);  // planes
    PutLe16(out, 4);  // bits per pixel
    PutLe32(out, kHeader + kPalette + kImage);
    // Offset of the bitmap: the 6-byte directory header plus its one 16-byte entry.
    PutLe32(out, 6 + 16);
    // The bitmap header counts the colour image and the mask together: twice the height.
    PutLe32(out, kHeader);
    PutLe32(out, kSide);
    PutLe32(out, 2 * kSide);
    PutLe16(out, 1);
    PutLe16(out, 4);
    PutLe32(out, 0);  // uncompressed
    PutLe32(out, kImage);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 0);
    // Colour table entries are stored blue, green, red, then a zero byte.
    for (QRgb c : kStandard16) {
        out.append(static_cast<char>(qBlue(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qRed(c)));
        out.append('\0');
    }
    auto nearest = [](QRgb c) {
        int best = 0, bestDistance = Distance(c, kStandard16[0]);
        for (int i = 1; i < 16; ++i)
            if (int d = Distance(c, kStandard16[static_cast<std::size_t>(i)]); d < bestDistance) best = i, bestDistance = d;
        return best;
    };
    // Both bitmaps are stored bottom row first.
    for (int y = kSide - 1; y >= 0; --y)
        for (int x = 0; x < kSide; x += 2) {
            auto index = [&](int px) {
                const QRgb c = image.pixel(px, y);
                // Transparent pixels take index 0, black, so that combining them with the
                // background by XOR leaves it unchanged where the mask bit is set.
                return qAlpha(c) < 128 ? 0 : nearest(c);
            };
            // The left pixel takes the high four bits: indexes 4 and 11 give 0x4b.
            out.append(static_cast<char>((index(x) << 4) | index(x + 1)));
        }
    for (int y = kSide - 1; y >= 0; --y)
        for (int byte = 0; byte < kAndRow; ++byte) {
            // The leftmost pixel is the highest bit: x = 10 falls in byte 1 as 0x80 >> 2 = 0x20.
            // Four bytes of eight bits cover exactly the 32 columns.
            int bits = 0;
            for (int b = 0; b < 8; ++b)
                if (qAlpha(image.pixel(byte * 8 + b, y)) < 128) bits |= 0x80 >> b;
            out.append(static_cast<char>(bits));
        }

    // QFile buffers its writes, so the flush is part of the test; otherwise a full disk could go
    // unnoticed until the destructor.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.flush())
        throw std::runtime_error(path.toStdString() + ": cannot write the icon");
}
