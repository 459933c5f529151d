// How the library's controls draw themselves in the desktop's look: its
// colours, its fonts and the 3-D edges of raised and lowered faces. For the
// library's own units: it brings Qt with it.
#pragma once

#include <QColor>
#include <QFont>

#include "vcl/Controls.h"

class QPainter;
class QRect;

namespace vcl {

QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);

// The edge of a face, `width` rings deep, the first `inset` pixels inside
// `r`: ring k runs along r.adjusted(k, k, -k - 1, -k - 1), `topLeft` along
// its top and left side, then `bottomRight` along its bottom and right side,
// which take the corners the two share.
void Frame3D(QPainter& painter, const QRect& r, TColor topLeft, TColor bottomRight, int inset = 0, int width = 1);
// The top and left side of one such ring alone.
void TopLeftEdge(QPainter& painter, const QRect& r, TColor color, int inset);

}  // namespace vcl
