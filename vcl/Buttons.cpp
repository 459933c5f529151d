#include "vcl/Buttons.h"

#include <QFont>
#include <QPainter>

#include <cstdlib>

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
    if (!value) {
        down_ = false;
        dragging_ = false;
    }
    TGraphicControl::SetEnabled(value);
}

void TSpeedButton::ChangeScale(int M, int D) {
    TGraphicControl::ChangeScale(M, D);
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
    if (inside) Click();
}

void TSpeedButton::Paint(QPainter& p) {
    const QRect r(Left(), Top(), Width(), Height());
    const QColor face(0xF0, 0xF0, 0xF0), highlight(0xFF, 0xFF, 0xFF), light(0xE3, 0xE3, 0xE3),
        shadow(0xA0, 0xA0, 0xA0), dark(0x69, 0x69, 0x69);
    p.fillRect(r, face);
    const QRect o = r.adjusted(0, 0, -1, -1);
    const QRect i = r.adjusted(1, 1, -2, -2);
    if (down_) {
        p.setPen(dark);
        p.drawLine(o.topLeft(), o.topRight());
        p.drawLine(o.topLeft(), o.bottomLeft());
        p.setPen(highlight);
        p.drawLine(o.bottomLeft(), o.bottomRight());
        p.drawLine(o.topRight(), o.bottomRight());
        p.setPen(shadow);
        p.drawLine(i.topLeft(), i.topRight());
        p.drawLine(i.topLeft(), i.bottomLeft());
    } else {
        p.setPen(highlight);
        p.drawLine(o.topLeft(), o.topRight());
        p.drawLine(o.topLeft(), o.bottomLeft());
        p.setPen(dark);
        p.drawLine(o.bottomLeft(), o.bottomRight());
        p.drawLine(o.topRight(), o.bottomRight());
        p.setPen(light);
        p.drawLine(i.topLeft(), i.topRight());
        p.drawLine(i.topLeft(), i.bottomLeft());
        p.setPen(shadow);
        p.drawLine(i.bottomLeft(), i.bottomRight());
        p.drawLine(i.topRight(), i.bottomRight());
    }
    QFont f(QString::fromStdString(font_.Name));
    f.setPixelSize(std::max(1, std::abs(font_.Height)));
    f.setBold(font_.Bold);
    f.setItalic(font_.Italic);
    f.setUnderline(font_.Underline);
    f.setStrikeOut(font_.StrikeOut);
    p.setFont(f);
    const QString text = QString::fromStdString(Caption());
    const QRect textRect = down_ ? r.translated(1, 1) : r;
    if (Enabled()) {
        QColor c;
        c.setRgb(ColorToRGB(font_.Color));
        p.setPen(c);
        p.drawText(textRect, Qt::AlignCenter, text);
    } else {
        // Embossed: highlight one pixel right and down, shadow over it.
        p.setPen(highlight);
        p.drawText(textRect.translated(1, 1), Qt::AlignCenter, text);
        p.setPen(shadow);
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
