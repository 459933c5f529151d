/*
 * Turns the library's colours and fonts into Qt's and draws 3-D edges as rings one pixel wide.
 * Frame3D works inward ring by ring, and its second colour is painted last so that it covers the
 * shared corners.
 */
#include "vcl/Painting.h"

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace vcl {

namespace {
QRect Ring(const QRect& r, int inset) {
    return r.adjusted(inset, inset, -inset - 1, -inset - 1);
}
}  // namespace

QColor ToQColor(TColor color) {
    return QColor(ColorToRGB(color));
}

QFont ToQFont(const TFont& font) {
    QFont f(QString::fromStdString(font.Name));
    // The sign of Height is dropped, so -13 and 13 both give 13 pixels. The floor of 1 is needed
    // because Qt does not accept a pixel size of zero.
    f.setPixelSize(std::max(1, std::abs(font.Height)));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setStrikeOut(font.StrikeOut);
    return f;
}

void TopLeftEdge(QPainter& p, const QRect& r, TColor color, int inset) {
    const QRect b = Ring(r, inset);
    p.setPen(ToQColor(color));
    p.drawLine(b.topLeft(), b.topRight());
    p.drawLine(b.topLeft(), b.bottomLeft());
}

void Frame3D(QPainter& p, const QRect& r, TColor topLeft, TColor bottomRight, int inset, int width) {
    for (int k = inset; k < inset + width; ++k) {
        TopLeftEdge(p, r, topLeft, k);
        const QRect b = Ring(r, k);
        p.setPen(ToQColor(bottomRight));
        p.drawLine(b.bottomLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomRight());
    }
}

}  // namespace vcl
