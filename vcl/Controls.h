// Controls: window-less ones that their form draws and hit-tests, and
// windowed ones that own a native child window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vcl/Classes.h"

class QPainter;
class QWidget;

namespace vcl {

class TForm;

using TColor = std::int32_t;
// System colours are negative, as the form format stores them.
constexpr TColor clBtnFace = -16777201;
constexpr TColor clBtnShadow = -16777200;
constexpr TColor clBtnHighlight = -16777196;
constexpr TColor clWindowText = -16777208;
constexpr TColor cl3DDkShadow = -16777195;
constexpr TColor cl3DLight = -16777194;
constexpr TColor clGray = 0x808080;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
// The colour as 0x00RRGGBB: the system colours in the desktop's greys.
std::uint32_t ColorToRGB(TColor color);

// a * b / c, rounded to the nearest: how designed sizes follow a desktop.
int MulDiv(int a, int b, int c);

enum TCursor : int { crDefault = 0, crArrow = -2, crHandPoint = -21 };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;  // negative: character height in pixels
    int Charset = 1;   // DEFAULT_CHARSET
    TColor Color = clWindowText;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    const char* ClassName() const override { return "TControl"; }

    TForm* Parent() const { return parent_; }
    virtual void SetParent(TForm* form);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
    void SetTop(int value) { SetBounds(left_, value, width_, height_); }
    virtual void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
    virtual void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // Scales the control's place and size by M/D, for a form designed where
    // the form font had another text height.
    virtual void ChangeScale(int M, int D);

    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool value);

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value) { cursor_ = value; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    TColor Color() const { return color_; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

    // Window-less controls are drawn by their form; windowed ones own a widget.
    virtual bool IsWindowed() const { return false; }
    // Draws the control with (Left, Top) as its origin, already clipped.
    virtual void Paint(QPainter&) {}
    // Asks the form to redraw this control's rectangle.
    void Invalidate();

    // Mouse input in client coordinates of the form.
    virtual void MouseDown(TMouseButton button, bool doubleClick, int x, int y);
    virtual void MouseMove(int x, int y);
    virtual void MouseUp(TMouseButton button, int x, int y);
    bool ContainsPoint(int x, int y) const {
        return x >= left_ && x < left_ + width_ && y >= top_ && y < top_ + height_;
    }

    bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader) override;

protected:
    virtual void Click();
    virtual void DblClick();
    virtual void VisibleChanged() {}
    virtual void BoundsChanged() {}
    // Repaints the rectangle (l, t, w, h) of the form, if the form is up.
    void InvalidateRect(int l, int t, int w, int h);

    TFont font_;
    TColor color_ = clBtnFace;
    bool parentFont_ = true;

private:
    TForm* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool clicked_ = false;  // a single press of the left button is pending
    TCursor cursor_ = crDefault;
    std::string caption_;
};

class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TGraphicControl"; }
};

// A control with a native child window. The widget is a child of the form's
// window and lies above every window-less control; the mouse over it goes to
// the widget alone.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    const char* ClassName() const override { return "TWinControl"; }
    bool IsWindowed() const override { return true; }

    // The widget, or nullptr while the control has no window.
    QWidget* Handle() const;
    bool HandleAllocated() const { return Handle() != nullptr; }
    // Creates the window inside the form's window, if it has none yet.
    virtual void CreateHandle();
    void SetParent(TForm* form) override;

    int TabOrder() const { return tabOrder_; }
    bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader) override;

protected:
    // Makes the widget for this control; the default is a plain QWidget.
    virtual std::unique_ptr<QWidget> CreateWidget(QWidget* parent);
    // Takes a widget made elsewhere (the movie control's own window), which
    // its maker frees.
    void AdoptWidget(QWidget* widget);
    void VisibleChanged() override;
    void BoundsChanged() override;
    void SyncWidget();

private:
    // The control's window from here on: placed, shown and hidden with the
    // control, and keeping the mouse to itself.
    void TakeWidget(QWidget* widget, bool made);

    struct WidgetHolder;
    std::unique_ptr<WidgetHolder> widget_;
    int tabOrder_ = -1;
};

}  // namespace vcl
