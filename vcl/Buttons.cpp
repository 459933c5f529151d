/*
 * Tracks a press of the left button through two flags and draws the button face to match.
 * MouseDown arms the button, MouseMove lets the face rise and sink as the pointer leaves and
 * returns, and MouseUp disarms it and calls Click if the release is inside. These handlers replace
 * those of TControl without calling them, so OnDblClick is not raised from here.
 */
#include "vcl/Buttons.h"

#include <QPainter>

#include "vcl/Painting.h"
#include "vcl/Reader.h"

namespace vcl {

namespace {
const RegisteredClass<TSpeedButton> speedButtonClass("TSpeedButton");
}  // namespace

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 23, 22);
}

void TSpeedButton::SetEnabled(bool value) {
    if (value == Enabled()) return;
    // Clearing both flags ends a press in progress: the later release finds dragging_ false and
    // does not click. It comes before the base call, which asks for the repaint.
    if (!value) {
        down_ = false;
        dragging_ = false;
    }
    TGraphicControl::SetEnabled(value);
}

void TSpeedButton::ChangeScale(int M, int D) {
    TGraphicControl::ChangeScale(M, D);
    // A height of -11 scaled by 120/96 is -13.75 and becomes -14; the sign is kept.
    font_.Height = MulDiv(font_.Height, M, D);
}

void TSpeedButton::MouseDown(TMouseButton button, bool, int, int) {
    // The second press of a double click is a press like any other.
    if (button != TMouseButton::mbLeft || !Enabled()) return;
    dragging_ = true;
    if (!down_) {
        down_ = true;
        Invalidate();
    }
}

void TSpeedButton::MouseMove(int x, int y) {
    if (!dragging_) return;
    // The right and bottom edges count as outside: with Left 10 and Width 23, x is inside from 10
    // to 32.
    const bool inside = ContainsPoint(x, y);
    if (inside != down_) {
        down_ = inside;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, int x, int y) {
    if (button != TMouseButton::mbLeft || !dragging_) return;
    dragging_ = false;
    const bool inside = ContainsPoint(x, y);
    if (down_) {
        down_ = false;
        Invalidate();
    }
    // Click comes last, when both flags are settled, since the handler may change or disable this
    // button.
    if (inside) Click();
}

void TSpeedButton::Paint(QPainter& p) {
    const QRect r(Left(), Top(), Width(), Height());
    p.fillRect(r, ToQColor(clBtnFace));
    if (down_) {
        Frame3D(p, r, cl3DDkShadow, clBtnHighlight);
        TopLeftEdge(p, r, clBtnShadow, 1);
    } else {
        Frame3D(p, r, clBtnHighlight, cl3DDkShadow);
        Frame3D(p, r, cl3DLight, clBtnShadow, 1);
    }
    p.setFont(ToQFont(font_));
    const QString text = QString::fromStdString(Caption());
    const QRect textRect = down_ ? r.translated(1, 1) : r;
    if (Enabled()) {
        p.setPen(ToQColor(font_.Color));
        p.drawText(textRect, Qt::AlignCenter, text);
    } else {
        // Embossed: highlight one pixel right and down, shadow over it.
        p.setPen(ToQColor(clBtnHighlight));
        p.drawText(textRect.translated(1, 1), Qt::AlignCenter, text);
        p.setPen(ToQColor(clBtnShadow));
        p.drawText(textRect, Qt::AlignCenter, text);
    }
}

bool TSpeedButton::ReadProperty(const std::string& name, const FormValue& v, TReader& r) {
    if (name == "Flat") flat_ = TReader::Boolean(v);
    else if (name == "GroupIndex") groupIndex_ = TReader::Int32(v);
    else return TGraphicControl::ReadProperty(name, v, r);
    return true;
}

}  // namespace vcl
