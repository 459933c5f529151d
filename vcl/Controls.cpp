/*
 * Holds the state common to controls and passes changes on to the form. Setters compare, store,
 * then ask for a repaint: a window-less control marks a rectangle of the form's window, while a
 * windowed one forwards place and visibility to its widget through BoundsChanged and
 * VisibleChanged. Outside loading, changes of place, visibility or enabling also make the form
 * update its pointer targets, and the first two its scroll bars. ReadProperty sends stored bounds,
 * flags and captions through these setters, and names a class does not know travel up to
 * TComponent.
 */
#include "vcl/Controls.h"

#include <QPointer>
#include <QWidget>

#include "vcl/Forms.h"
#include "vcl/Reader.h"

namespace vcl {

std::uint32_t ColorToRGB(TColor color) {
    switch (color) {
        case clBtnFace: return 0xF0F0F0;
        case clBtnShadow: return 0xA0A0A0;
        case clBtnHighlight: return 0xFFFFFF;
        case clWindowText: return 0x000000;
        default: break;
    }
    if (color < 0) return 0;
    // Stored colours are 0x00BBGGRR.
    const auto c = static_cast<std::uint32_t>(color);
    // Red and blue trade places and green stays: 0x00112233 becomes 0x00332211.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    // The form was given a pointer to this control in SetParent, so it has to drop it before the
    // memory goes.
    if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TForm* form) {
    if (form == parent_) return;
    // The old form is left before the new one is joined; a null form just detaches the control.
    if (parent_) parent_->RemoveControl(this);
    parent_ = form;
    if (parent_) parent_->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
    // Marks the old rectangle while the fields still hold it; the second call marks the new one.
    // Without this first call the form would keep a stale image where the control was.
    if (visible_ && !IsWindowed()) Invalidate();
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    if (visible_ && !IsWindowed()) Invalidate();
    BoundsChanged();
    // Reading a form sets many properties in turn, so these updates are skipped while Loading is
    // true.
    if (parent_ && !Loading()) {
        parent_->UpdateScrollBars();
        parent_->PointerTargetsChanged();
    }
}

void TControl::SetVisible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    // Needed in both directions: when the control is hidden, the form must redraw what lay beneath
    // it.
    if (!IsWindowed()) InvalidateRect(left_, top_, width_, height_);
    VisibleChanged();
    if (parent_ && !Loading()) {
        parent_->UpdateScrollBars();
        parent_->PointerTargetsChanged();
    }
}

void TControl::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    Invalidate();
    if (parent_ && !Loading()) parent_->PointerTargetsChanged();
}

void TControl::SetCaption(const std::string& value) {
    if (value == caption_) return;
    caption_ = value;
    Invalidate();
}

void TControl::Invalidate() {
    if (!IsWindowed()) InvalidateRect(left_, top_, width_, height_);
}

void TControl::InvalidateRect(int l, int t, int w, int h) {
    if (!parent_ || w <= 0 || h <= 0) return;
    // update only queues a paint in Qt, so several changes in a row can share one repaint.
    if (QWidget* win = parent_->Window()) win->update(l, t, w, h);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

// A picture control's click: the press takes the capture (the form does
// that), the release inside fires. The second press of a double click is a
// double click only, so its release fires nothing.
void TControl::MouseDown(TMouseButton button, bool doubleClick, int, int) {
    if (button != TMouseButton::mbLeft) return;
    if (doubleClick) {
        clicked_ = false;
        DblClick();
    } else {
        clicked_ = true;
    }
}

void TControl::MouseMove(int, int) {}

void TControl::MouseUp(TMouseButton button, int x, int y) {
    if (button != TMouseButton::mbLeft) return;
    const bool fire = clicked_ && ContainsPoint(x, y);
    // Cleared before Click runs, so a handler that processes further events finds no pending
    // press.
    clicked_ = false;
    if (fire) Click();
}

bool TControl::ReadProperty(const std::string& name, const FormValue& v, TReader& r) {
    // Unless a subclass overrides them, these setters pass through the virtual SetBounds with the
    // other three values as they stand, so a subclass's rule on size also holds while a form is
    // read.
    if (name == "Left") SetLeft(TReader::Int32(v));
    else if (name == "Top") SetTop(TReader::Int32(v));
    else if (name == "Width") SetWidth(TReader::Int32(v));
    else if (name == "Height") SetHeight(TReader::Int32(v));
    else if (name == "Visible") SetVisible(TReader::Boolean(v));
    else if (name == "Enabled") SetEnabled(TReader::Boolean(v));
    else if (name == "Caption") SetCaption(TReader::String(v));
    else if (name == "Cursor") {
        const std::string c = TReader::Ident(v);
        if (c == "crHandPoint") cursor_ = crHandPoint;
        else if (c == "crDefault") cursor_ = crDefault;
        else if (c == "crArrow") cursor_ = crArrow;
        else throw EReadError("Invalid property value");
    } else if (name == "Color") {
        if (v.IsInteger()) color_ = TReader::Int32(v);
        else if (TReader::Ident(v) == "clBtnFace") color_ = clBtnFace;
        else throw EReadError("Invalid property value");
    } else if (name == "HelpType" || name == "HelpKeyword" || name == "HelpContext" || name == "Hint") {
        // Help is never asked for: these are kept by nobody.
    } else if (name == "ParentFont") parentFont_ = TReader::Boolean(v);
    else if (name == "Font.Name") font_.Name = TReader::String(v);
    else if (name == "Font.Height") font_.Height = TReader::Int32(v);
    else if (name == "Font.Charset") {
        const std::string cs = v.IsInteger() ? std::string() : TReader::Ident(v);
        font_.Charset = v.IsInteger() ? TReader::Int32(v) : cs == "ANSI_CHARSET" ? 0 : cs == "DEFAULT_CHARSET" ? 1 : 1;
    } else if (name == "Font.Color") {
        if (v.IsInteger()) font_.Color = TReader::Int32(v);
        else {
            const std::string c = TReader::Ident(v);
            if (c == "clGray") font_.Color = clGray;
            else if (c == "clWindowText") font_.Color = clWindowText;
            else if (c == "clBlack") font_.Color = clBlack;
            else throw EReadError("Invalid property value");
        }
    } else if (name == "Font.Style") {
        if (v.type != ValueType::Set) throw EReadError("Invalid property value");
        // A stored set replaces the whole style: a set of fsBold alone leaves just bold on, and an
        // empty set clears all four flags.
        font_.Bold = font_.Italic = font_.Underline = font_.StrikeOut = false;
        for (const auto& s : v.set) {
            if (s == "fsBold") font_.Bold = true;
            else if (s == "fsItalic") font_.Italic = true;
            else if (s == "fsUnderline") font_.Underline = true;
            else if (s == "fsStrikeOut") font_.StrikeOut = true;
            else throw EReadError("Invalid property value");
        }
    } else if (name == "OnClick") OnClick = r.Method(v);
    else if (name == "OnDblClick") OnDblClick = r.Method(v);
    else return TComponent::ReadProperty(name, v, r);
    return true;
}

// ---------------------------------------------------------------------------

struct TWinControl::WidgetHolder {
    // Filled by CreateHandle and left alone by AdoptWidget, which keeps ownership apart from use.
    std::unique_ptr<QWidget> owned;
    // Set for made and adopted widgets alike. A QPointer turns null by itself when its widget is
    // destroyed, and Handle then reports no window.
    QPointer<QWidget> widget;
};

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), widget_(std::make_unique<WidgetHolder>()) {}

TWinControl::~TWinControl() {
    // The owned widget goes with the control; one adopted from elsewhere is
    // still a child of the form's window and goes with it.
    widget_->owned.reset();
    // The reset above has already nulled the QPointer of a widget made here, so that one is not
    // deleted a second time.
    if (widget_->widget) delete widget_->widget.data();
}

QWidget* TWinControl::Handle() const {
    return widget_->widget.data();
}

std::unique_ptr<QWidget> TWinControl::CreateWidget(QWidget* parent) {
    return std::make_unique<QWidget>(parent);
}

void TWinControl::AdoptWidget(QWidget* widget) {
    widget_->widget = widget;
    SyncWidget();
}

void TWinControl::CreateHandle() {
    // Does nothing when a widget exists or the form has no window yet, so it can be called again
    // once that window is up.
    if (HandleAllocated() || !Parent() || !Parent()->Window()) return;
    widget_->owned = CreateWidget(Parent()->Window());
    widget_->widget = widget_->owned.get();
    // Bounds and visibility set before the widget existed are stored in the control alone; this
    // copies them over.
    SyncWidget();
}

void TWinControl::SetParent(TForm* form) {
    TControl::SetParent(form);
    // The base call has to come first, because CreateHandle asks Parent() for the window to build
    // in.
    if (form && form->Window()) CreateHandle();
}

void TWinControl::SyncWidget() {
    QWidget* w = Handle();
    if (!w) return;
    // A windowed control shows its own cursor, never the one the form shows
    // for the control beneath the pointer.
    w->setCursor(Qt::ArrowCursor);
    w->setGeometry(Left(), Top(), Width(), Height());
    // Qt does not show a child created under an already visible window by itself, so visibility is
    // set explicitly.
    w->setVisible(Visible());
}

void TWinControl::VisibleChanged() {
    if (QWidget* w = Handle()) w->setVisible(Visible());
}

void TWinControl::BoundsChanged() {
    // Without a widget the bounds simply stay in the control until SyncWidget applies them.
    if (QWidget* w = Handle()) w->setGeometry(Left(), Top(), Width(), Height());
}

bool TWinControl::ReadProperty(const std::string& name, const FormValue& v, TReader& r) {
    if (name == "TabOrder") {
        tabOrder_ = TReader::Int32(v);
        return true;
    }
    return TControl::ReadProperty(name, v, r);
}

}  // namespace vcl
