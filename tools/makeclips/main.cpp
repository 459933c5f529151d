// makeclips OUTDIR: writes the viewer's ten demo clips into OUTDIR.
// makeclips --samples OUTDIR: writes one tiny clip in each classic codec pair
// (seeds for the fuzzer of the media device).
//
// Each clip is 640x480 at 25 frames a second, exactly as long as the viewer's
// end-of-clip positions expect, and shows its name, its language and the
// number of the frame on show, with a steady tone.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/makeclips/ClipWriter.h"

namespace {

struct Demo {
    const char* file;
    const char* title;
    bool korean;
    int frames;
    unsigned colour;
    double toneHz;
};

// The two languages of a title share a colour, and each clip has its own tone. 494 frames at 25 a
// second last 19.76 seconds.
const Demo kDemos[] = {
    {"main.avi", "Main", true, 494, 0x2C4A6E, 440},
    {"main_eng.avi", "Main", false, 153, 0x2C4A6E, 494},
    {"man.avi", "Man", true, 849, 0x3E6B3A, 523},
    {"man_eng.avi", "Man", false, 592, 0x3E6B3A, 587},
    {"woman.avi", "Woman", true, 849, 0x7A3552, 659},
    {"woman_eng.avi", "Woman", false, 592, 0x7A3552, 698},
    {"baby_child.avi", "Baby and child", true, 849, 0x8A6A20, 784},
    {"baby_child_eng.avi", "Baby and child", false, 592, 0x8A6A20, 880},
    {"all.avi", "All", true, 1485, 0x4B3A7A, 330},
    {"all_eng.avi", "All", false, 1228, 0x4B3A7A, 370},
};

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Rows 260 to 349 hold the number. Both bounds are even, so WriteClip takes the band as it is. The
// backdrop's lines of text are placed outside it, as the number is drawn over whatever the band
// holds.
constexpr int kBandTop = 260;
constexpr int kBandBottom = 350;

// Draws what stays the same through a clip, once per clip. The pixel format matches WriteClip's
// canvas, so whole rows can be copied over as bytes.
QImage Backdrop(const Demo& d) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(d.colour));
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont big("DejaVu Sans");
    big.setPixelSize(44);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRect(0, 90, kWidth, 60), Qt::AlignCenter, QString::fromUtf8(d.title));
    QFont mid("Noto Sans CJK KR");
    mid.setPixelSize(30);
    p.setFont(mid);
    p.drawText(QRect(0, 170, kWidth, 50), Qt::AlignCenter,
               d.korean ? QString::fromUtf8("한국어 (Korean)") : QStringLiteral("English"));
    QFont small("DejaVu Sans");
    small.setPixelSize(18);
    p.setFont(small);
    p.drawText(QRect(0, 420, kWidth, 30), Qt::AlignCenter,
               QStringLiteral("%1 · %2 frames").arg(QString::fromUtf8(d.file)).arg(d.frames));
    return image;
}

bool Write(const std::string& dir, const Demo& d, std::string& error) {
    const QImage backdrop = Backdrop(d);
    QFont digits("DejaVu Sans Mono");
    digits.setPixelSize(64);
    clips::ClipRecipe recipe;
    recipe.picture = clips::Picture::Mpeg4;
    recipe.sound = clips::Sound::Pcm;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.frames = d.frames;
    recipe.fps = 25;
    recipe.sampleRate = 22050;
    recipe.toneHz = d.toneHz;
    // Only the band of the number changes from frame to frame.
    recipe.changingTop = kBandTop;
    recipe.changingBottom = kBandBottom;
    // Frame 0 lays down the whole backdrop; later ones restore only the band, which wipes the old
    // number, and rely on the canvas still holding the rest. The lambda refers to locals of Write,
    // which live long enough because WriteClip calls it only before returning.
    recipe.paint = [&](std::uint8_t* pixels, int stride, int w, int h, int frame) {
        // Wraps the canvas without copying, so what is drawn lands in WriteClip's buffer.
        QImage image(pixels, w, h, stride, QImage::Format_RGB32);
        const int top = frame == 0 ? 0 : kBandTop;
        const int rows = frame == 0 ? h : kBandBottom - kBandTop;
        for (int y = top; y < top + rows; ++y)
            std::memcpy(image.scanLine(y), backdrop.constScanLine(y), static_cast<std::size_t>(w) * 4);
        QPainter p(&image);
        p.setPen(Qt::white);
        p.setFont(digits);
        p.drawText(QRect(0, kBandTop, kWidth, kBandBottom - kBandTop), Qt::AlignCenter, QStringLiteral("Frame %1").arg(frame));
    };
    return clips::WriteClip(dir + "/" + d.file, recipe, &error);
}

}  // namespace

// Fields not set here keep the recipe's defaults, so each sample asks for 4 plain coloured frames
// at 25 a second and 1280 samples of sound at 8000 Hz. A failure is reported and the next sample
// is still tried; the result is the exit status.
int Samples(const std::string& dir) {
    struct Sample {
        const char* file;
        clips::Picture picture;
        clips::Sound sound;
    };
    const Sample samples[] = {
        {"mpeg4_pcm.avi", clips::Picture::Mpeg4, clips::Sound::Pcm},
        {"mjpeg_imaadpcm.avi", clips::Picture::Mjpeg, clips::Sound::AdpcmIma},
        {"cinepak_pcm.avi", clips::Picture::Cinepak, clips::Sound::Pcm},
        {"msvideo1_msadpcm.avi", clips::Picture::MsVideo1, clips::Sound::AdpcmMs},
    };
    int status = 0;
    for (const Sample& s : samples) {
        clips::ClipRecipe recipe;
        recipe.picture = s.picture;
        recipe.sound = s.sound;
        recipe.width = 32;
        recipe.height = 24;
        recipe.frames = 4;
        recipe.sampleRate = 8000;
        std::string error;
        if (!clips::WriteClip(dir + "/" + s.file, recipe, &error)) {
            std::fprintf(stderr, "makeclips: %s: %s\n", s.file, error.c_str());
            status = 1;
        }
    }
    return status;
}

int main(int argc, char** argv) {
    // Answered before the Qt application is made: the samples set no painter, so no text is drawn.
    if (argc == 3 && std::strcmp(argv[1], "--samples") == 0) return Samples(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeclips OUTDIR | makeclips --samples OUTDIR\n");
        return 2;
    }
    // Text needs a GUI application; no screen is needed to draw into images.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Must exist before the workers draw text and until they have been joined.
    QGuiApplication app(argc, argv);
    const std::string dir = argv[1];

    // One slot per clip, made before the threads start, so each thread writes only its own string
    // and no lock is needed.
    std::vector<std::string> errors(std::size(kDemos));
    std::vector<std::thread> workers;
    // The index is captured by value, as the loop goes on changing it while the threads run.
    for (std::size_t i = 0; i < std::size(kDemos); ++i)
        workers.emplace_back([&, i] {
            // An empty string means success below, so a failure without a reason gets one.
            if (!Write(dir, kDemos[i], errors[i]) && errors[i].empty()) errors[i] = "failed";
        });
    // The errors may be read only after this, and a thread still joinable at its destruction would
    // end the program.
    for (auto& w : workers) w.join();
    int status = 0;
    for (std::size_t i = 0; i < std::size(kDemos); ++i) {
        if (errors[i].empty()) continue;
        std::fprintf(stderr, "makeclips: %s: %s\n", kDemos[i].file, errors[i].c_str());
        status = 1;
    }
    return status;
}
