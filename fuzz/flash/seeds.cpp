// Writes the seed movies of the movie fuzzer into the folder given.
#include "tools/makeswf/DemoMovie.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <string>

namespace {

// Replaces any file already at the path. The folder must exist, since fopen does not create it,
// and a failed write can leave a partial file behind.
bool Save(const std::string& path, const swfw::Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so the file is closed even after a short write. Its result counts too,
    // because buffered bytes may reach the disk, and fail, only here.
    return std::fclose(f) == 0 && ok;
}

// Every bitmap tag and a sprite with frame actions, uncompressed, so that
// mutations reach their fields directly.
swfw::Bytes Bitmaps() {
    using namespace swfw;
    ShapeBuilder s(3);
    s.Bounds(0, 400, 0, 400)
        .Fills({Fill::BitmapFill(1, Matrix::Scale(20, 20)), Fill::SolidColor({1, 2, 3, 4})})
        .Lines({{20, {5, 6, 7, 8}}})
        .Style(-1, 1, 1)
        .Rect(0, 0, 400, 400)
        .NewStyles({Fill::SolidColor({9, 9, 9})}, {})
        .Style(1, 0, -1)
        .CurveTo(100, 100, 200, 0);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(QColor(200, 100, 50));
    QByteArray encoded;
    // The buffer writes into encoded, so encoded has to outlive it.
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 50);
    Bytes jpeg(encoded.begin(), encoded.end());
    // The whole JPEG feeds the two tags that carry a complete stream, while its split halves feed
    // JpegTables and DefineBits, which need each other.
    JpegParts parts = SplitJpeg(jpeg);
    // Definitions come before their use: bitmaps 1 to 6, then shape 7, then sprite 8, which places
    // 7. The main timeline has two frames; the second removes what the first put at depth 2.
    std::vector<Bytes> tags = {
        DefineBitsLossless2(1, 2, 2, {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFFFFFFFF}),
        DefineBitsLossless(2, 3, 1, {0x102030, 0x405060, 0x708090}),
        DefineBitsLosslessMapped(3, 3, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {0, 1, 0, 1, 0, 1}, true),
        DefineBitsJpeg2(4, jpeg),
        DefineBitsJpeg3(5, jpeg, {1, 2, 3}),
        JpegTables(parts.tables),
        DefineBits(6, parts.image),
        Tag(s.TagCode(), s.Build(7), true),
        DefineSprite(8, 2, {PlaceObject2{1, false, 7, true, Matrix::Rotate(0.3, 1.5, 10, 10), true, {}, -1, "n"}.Build(),
                            ShowFrame(), DoAction({ActGotoLabel("x"), ActStop()}), ShowFrame()}),
        FrameLabel("x"),
        PlaceObject1(7, 1, Matrix::Translate(5, 5)),
        PlaceObject2{2, false, 8, false, {}, false, {}, 3, ""}.Build(),
        ShowFrame(),
        RemoveObject2(2),
        DoAction({ActNextFrame(), ActPreviousFrame(), ActGotoFrame(0), ActPlay()}),
        ShowFrame(),
        End(),
    };
    Header h;
    h.width = 400;
    h.height = 400;
    return Movie(h, tags);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_movie_seeds <folder>\n");
        return 2;
    }
    // Has to exist before Bitmaps() runs, as that is where the JPEG is encoded.
    QCoreApplication app(argc, argv);  // the JPEG encoder is a plugin
    std::string dir = argv[1];
    // Stops at the first failure, leaving later seeds unwritten.
    bool ok = Save(dir + "/demo.swf", swfw::DemoMovie(true)) && Save(dir + "/demo-plain.swf", swfw::DemoMovie(false)) &&
              Save(dir + "/bitmaps.swf", Bitmaps());
    if (!ok) std::perror(dir.c_str());
    return ok ? 0 : 1;
}
