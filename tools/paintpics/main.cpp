// Paints the window's pictures and the program icon and writes them into the
// given folder (the repository's resources/). Run by hand; its outputs are
// committed.
//
// Every label of the start and menu pictures is drawn around the spot where
// the window's clickable zone lies over it once the window is laid out: the
// zone's designed rectangle within the picture, moved by the offset that the
// layout adds for that picture.
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <random>
#include <stdexcept>
#include <vector>

#include "Encode.h"

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBand(28, 70, 92);        // title band
const QColor kBandText(255, 255, 255);
const QColor kAccent(196, 142, 60);    // thin rule under the band
const QColor kInk(24, 40, 52);         // labels and body text
const QColor kFace(222, 233, 241);     // drawn buttons
const QColor kFaceEdge(70, 110, 135);
const QColor kPlate(232, 240, 246);    // category labels
const QColor kEntry(214, 229, 239);    // the entry for all categories

// Pseudo-random numbers whose sequence is fixed by the standard, so every
// run paints the same pixels.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    double Uniform() { return static_cast<double>(engine_()) / 4294967296.0; }
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
    std::mt19937 engine_;
};

QFont Font(const char* family, int pixels, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    if (QFontInfo(font).family() != font.family())
        throw std::runtime_error(std::string("font not installed: ") + family);
    return font;
}
QFont Latin(int pixels, bool bold = false) { return Font("DejaVu Sans", pixels, bold); }
QFont Korean(int pixels, bool bold = false) { return Font("Noto Sans CJK KR", pixels, bold); }

// Centres the ink of the text, not its line box, on the point: the Korean
// font's line box is much taller than its glyphs.
void TextCentred(QPainter& p, const QFont& font, const QString& text, QPointF centre, const QColor& colour) {
    p.setFont(font);
    p.setPen(colour);
    const QRectF ink = QFontMetricsF(font, p.device()).tightBoundingRect(text);
    p.drawText(centre - ink.center(), text);
}

void TextAt(QPainter& p, const QFont& font, const QString& text, QPointF baseline, const QColor& colour) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(baseline, text);
}

// A zone as designed within its picture, and where the layout may put it:
// moved right by dx and down by a dy between dyLow and dyHigh.
struct Zone {
    QString label;
    QRect designed;
};
struct Shift {
    int dx, dyLow, dyHigh;
};

QRect Reach(const Zone& zone, Shift s) {
    return zone.designed.translated(s.dx, s.dyLow).united(zone.designed.translated(s.dx, s.dyHigh));
}
QPointF Centre(const Zone& zone, Shift s) {
    return QRectF(zone.designed).center() + QPointF(s.dx, (s.dyLow + s.dyHigh) / 2.0);
}

QImage Canvas(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

void TitleBand(QPainter& p, int width, int height, const QString& subtitle, const QFont& subtitleFont) {
    p.fillRect(0, 0, width, height, kBand);
    p.fillRect(0, height, width, 3, kAccent);
    TextCentred(p, Latin(40, true), QStringLiteral("Velmora Ostrevin"), QPointF(width / 2.0, height * 0.42), kBandText);
    TextCentred(p, subtitleFont, subtitle, QPointF(width / 2.0, height * 0.74), QColor(214, 228, 236));
}

// A strip of film, the viewer's emblem, as a quiet decoration beside the
// choices.
void FilmStrip(QPainter& p, QRectF area) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(196, 210, 220));
    p.drawRoundedRect(area, 6, 6);
    const double hole = 8, margin = 7;
    p.setBrush(kWhite);
    for (double x = area.left() + 10; x + hole < area.right() - 6; x += 18) {
        p.drawRoundedRect(QRectF(x, area.top() + margin - hole / 2, hole, hole), 2, 2);
        p.drawRoundedRect(QRectF(x, area.bottom() - margin - hole / 2, hole, hole), 2, 2);
    }
    const double frameTop = area.top() + 2 * margin + 2, frameBottom = area.bottom() - 2 * margin - 2;
    const double frameWidth = (area.width() - 4 * 8) / 3;
    const QColor frames[] = {QColor(120, 160, 184), QColor(150, 182, 200), QColor(104, 146, 172)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(frames[i]);
        p.drawRoundedRect(QRectF(area.left() + 8 + i * (frameWidth + 8), frameTop, frameWidth, frameBottom - frameTop), 3, 3);
    }
    p.restore();
}

QImage PaintBackground() {
    constexpr int W = 1280, H = 1024;
    Random random(0x0571e71);
    // Paper: a warm light tone, cloudy at two scales, grainy at the pixel.
    auto grid = [&](int cell) {
        const int gw = W / cell + 2, gh = H / cell + 2;
        std::vector<double> values(static_cast<std::size_t>(gw * gh));
        for (double& v : values) v = random.Range(-1, 1);
        return [values, gw, cell](int x, int y) {
            const double fx = static_cast<double>(x) / cell, fy = static_cast<double>(y) / cell;
            const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
            const double tx = fx - ix, ty = fy - iy;
            const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
            auto at = [&](int gx, int gy) { return values[static_cast<std::size_t>(gy * gw + gx)]; };
            const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
            const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
            return top + (bottom - top) * sy;
        };
    };
    const auto clouds = grid(160), mottle = grid(24);
    QImage image(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const double shade = 4.0 * clouds(x, y) + 2.0 * mottle(x, y) + random.Range(-2.5, 2.5);
            auto channel = [&](double base) { return std::clamp(static_cast<int>(base + shade + 0.5), 0, 254); };
            line[x] = qRgb(channel(241), channel(236), channel(223));
        }
    }
    // Fibres: short, faint, curved strokes.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 2200; ++i) {
        const QPointF a(random.Range(-20, W + 20), random.Range(-20, H + 20));
        const double angle = random.Range(0, 6.2832), length = random.Range(8, 36);
        const QPointF b = a + QPointF(std::cos(angle), std::sin(angle)) * length;
        const QPointF bend = (a + b) / 2 + QPointF(random.Range(-6, 6), random.Range(-6, 6));
        QPainterPath fibre(a);
        fibre.quadTo(bend, b);
        const bool dark = random.Uniform() < 0.7;
        p.setPen(QPen(dark ? QColor(168, 150, 120, 24) : QColor(255, 252, 244, 60), random.Range(0.5, 1.2)));
        p.drawPath(fibre);
    }
    return image;
}

QImage PaintStart() {
    QImage image = Canvas(650, 504);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    TitleBand(p, image.width(), 170, QStringLiteral("한국어 · English"), Korean(18));
    TextCentred(p, Korean(19, true), QStringLiteral("언어를 선택하세요"), QPointF(458, 300), kInk);
    TextCentred(p, Latin(16), QStringLiteral("Choose your language"), QPointF(458, 332), kInk);
    FilmStrip(p, QRectF(40, 290, 200, 110));

    const Shift shift{3, 5, 5};
    const Zone buttons[] = {
        {QStringLiteral("한국어  Korean"), QRect(298, 381, 144, 29)},
        {QStringLiteral("English"), QRect(465, 381, 147, 29)},
    };
    for (const Zone& zone : buttons) {
        const QRectF face = QRectF(Reach(zone, shift)).adjusted(-6, -6, 6, 6);
        QLinearGradient gradient(face.topLeft(), face.bottomLeft());
        gradient.setColorAt(0, kFace.lighter(104));
        gradient.setColorAt(1, kFace.darker(106));
        p.setBrush(gradient);
        p.setPen(QPen(kFaceEdge, 1.5));
        p.drawRoundedRect(face.adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
        TextCentred(p, zone.label.startsWith(QStringLiteral("English")) ? Latin(16, true) : Korean(16, true), zone.label,
                    Centre(zone, shift), kInk);
    }
    return image;
}

struct Menu {
    int height;
    QString subtitle;
    QFont subtitleFont;
    std::vector<QString> description;
    QFont descriptionFont;
    Zone all;
    std::vector<Zone> categories;
    QFont entryFont, labelFont;
    Shift shift;
    int plateMarginY;
};

QImage PaintMenu(const Menu& menu) {
    QImage image = Canvas(650, menu.height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    TitleBand(p, image.width(), 130, menu.subtitle, menu.subtitleFont);
    double baseline = 190;
    for (const QString& line : menu.description) {
        TextAt(p, menu.descriptionFont, line, QPointF(40, baseline), kInk);
        baseline += 32;
    }
    p.fillRect(40, 350, 570, 1, QColor(190, 204, 214));
    FilmStrip(p, QRectF(40, 386, 240, 92));

    // The entry for all categories runs out to the picture's right edge, as a
    // tab: its zone reaches to the edge (and, on one menu, beyond it).
    const QRect reach = Reach(menu.all, menu.shift);
    const QRectF tab(reach.left() - 6, reach.top() - 3, image.width() - reach.left() + 6 + 10, reach.height() + 6);
    p.setPen(QPen(QColor(150, 182, 202), 1));
    p.setBrush(kEntry);
    p.drawRoundedRect(tab.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    TextCentred(p, menu.entryFont, menu.all.label, Centre(menu.all, menu.shift), kInk);

    for (const Zone& zone : menu.categories) {
        const QRectF plate = QRectF(Reach(zone, menu.shift)).adjusted(-4, -menu.plateMarginY, 4, menu.plateMarginY);
        p.setPen(Qt::NoPen);
        p.setBrush(kPlate);
        p.drawRoundedRect(plate, 2, 2);
        TextCentred(p, menu.labelFont, zone.label, Centre(zone, menu.shift), kInk);
    }
    return image;
}

QImage PaintKoreanMenu() {
    return PaintMenu({491,
                      QStringLiteral("영상 분류"),
                      Korean(18),
                      {QStringLiteral("가족 모두를 위한 짧은 영상 모음입니다."),
                       QStringLiteral("보고 싶은 분류를 고르면 영상이 시작됩니다."),
                       QStringLiteral("전체 보기를 누르면 모든 영상을 차례로 봅니다.")},
                      Korean(17),
                      {QStringLiteral("전체 보기"), QRect(368, 386, 276, 34)},
                      {{QStringLiteral("남자"), QRect(341, 437, 45, 18)},
                       {QStringLiteral("여자"), QRect(493, 437, 66, 18)},
                       {QStringLiteral("어린이"), QRect(341, 465, 50, 18)},
                       {QStringLiteral("아기"), QRect(493, 465, 53, 17)}},
                      Korean(18, true),
                      Korean(13, true),
                      {3, 1, 2},
                      1});
}

QImage PaintEnglishMenu() {
    return PaintMenu({484,
                      QStringLiteral("Categories"),
                      Latin(17),
                      {QStringLiteral("Short films for the whole family."),
                       QStringLiteral("Choose a category and its films begin."),
                       QStringLiteral("All categories plays every film in turn.")},
                      Latin(16),
                      {QStringLiteral("All categories"), QRect(381, 394, 268, 32)},
                      {{QStringLiteral("Man"), QRect(429, 437, 40, 16)},
                       {QStringLiteral("Woman"), QRect(535, 437, 58, 16)},
                       {QStringLiteral("Child"), QRect(429, 456, 46, 16)},
                       {QStringLiteral("Baby"), QRect(535, 456, 50, 16)}},
                      Latin(16, true),
                      Latin(12, true),
                      {3, -2, -1},
                      0});
}

// A small emblem in colours of the standard 16-colour palette, drawn without
// smoothing so that nothing falls between them: a navy disc with a yellow
// play mark.
QImage PaintIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 128, 128));
    p.drawEllipse(QRect(1, 1, 30, 30));
    p.setBrush(QColor(0, 0, 128));
    p.drawEllipse(QRect(3, 3, 26, 26));
    p.setBrush(QColor(255, 255, 0));
    const QPoint play[] = {QPoint(12, 9), QPoint(23, 16), QPoint(12, 23)};
    p.drawPolygon(play, 3);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    try {
        WritePictureGif(PaintBackground(), folder + QStringLiteral("background.gif"));
        WritePictureGif(PaintStart(), folder + QStringLiteral("start.gif"));
        WritePictureGif(PaintKoreanMenu(), folder + QStringLiteral("menu_kor.gif"));
        WritePictureGif(PaintEnglishMenu(), folder + QStringLiteral("menu_eng.gif"));
        WriteIcon16(PaintIcon(), folder + QStringLiteral("ostrevin.ico"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "paintpics: %s\n", e.what());
        return 1;
    }
    return 0;
}
