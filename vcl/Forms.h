// Forms: top-level windows that paint and route the mouse to their
// window-less controls.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/WindowFrame.h"

class QWidget;

namespace vcl {

// What a form class publishes for its stored form: its component fields and
// its handlers, by name.
class TPublished {
public:
    using FieldSetter = std::function<bool(TForm& form, TComponent* component)>;
    using MethodBinder = std::function<TNotifyEvent(TForm& form)>;

    template <class F, class T>
    TPublished& Field(const std::string& name, T* F::*member) {
        fields_[name] = [member](TForm& form, TComponent* c) {
            T* typed = dynamic_cast<T*>(c);
            if (!typed) return false;
            static_cast<F&>(form).*member = typed;
            return true;
        };
        return *this;
    }
    template <class F>
    TPublished& Method(const std::string& name, void (F::*method)(TObject*)) {
        methods_[name] = [method](TForm& form) -> TNotifyEvent {
            F* self = &static_cast<F&>(form);
            return [self, method](TObject* Sender) { (self->*method)(Sender); };
        };
        return *this;
    }
    const FieldSetter* FindField(const std::string& name) const;
    const MethodBinder* FindMethod(const std::string& name) const;

private:
    std::map<std::string, FieldSetter> fields_;
    std::map<std::string, MethodBinder> methods_;
};

enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class FormWidget;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    // The window's outer size and place, frame included.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    int ClientWidth() const;
    int ClientHeight() const;

    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState value);
    bool AutoScroll() const { return autoScroll_; }

    TNotifyEvent OnResize;

    // Window-less children in creation order, windowed ones above them.
    const std::vector<TControl*>& Controls() const { return controls_; }
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    // The topmost visible, enabled window-less control at a client point.
    TControl* ControlAtPos(int x, int y) const;
    TControl* CaptureControl() const { return capture_; }

    // Shows the window: the windows of visible windowed children first.
    void Show();
    void Close();
    QWidget* Window() const;

    // The designed bounds: where the window stands when it is not maximised.
    int DesignedLeft() const { return designed_[0]; }
    int DesignedTop() const { return designed_[1]; }
    int DesignedWidth() const { return designed_[2]; }
    int DesignedHeight() const { return designed_[3]; }

    // Scroll position of the auto-scroll bars (0 when none shows).
    int HorzScrollPosition() const;
    int VertScrollPosition() const;
    bool HorzScrollBarVisible() const;
    bool VertScrollBarVisible() const;

    int PixelsPerInch() const { return pixelsPerInch_; }
    int TextHeight() const { return textHeight_; }

    bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader) override;

    // Mouse input arriving on the form's own surface.
    enum class MouseKind { Press, DoublePress, Move, Release };
    void RouteMouse(MouseKind kind, TMouseButton button, int x, int y);
    void PaintControls(QPainter& painter, int clipL, int clipT, int clipW, int clipH);
    // The window system reported a resized client, or a move, a change of
    // state or a new frame, any of which may change the outer size: the
    // outer rectangle is read again, and OnResize runs always or only when
    // the outer size changed.
    enum class FireOnResize { Always, IfSizeChanged };
    void SizeReport(FireOnResize fire);
    void UpdateScrollBars();
    // A control was shown, hidden, enabled, disabled or moved: what lies
    // under a pointer at rest may have changed, and with it the cursor.
    void PointerTargetsChanged();

protected:
    // Loads the designed window of this form class from the linked form
    // resource named after ClassName().
    void InitInheritedComponent();
    virtual const TPublished& Published() const;
    std::unique_ptr<QWidget> CreateWidget(QWidget* parent) override;

private:
    friend class TReader;
    friend class TApplication;
    friend class FormWidget;
    void CreateWindowedChildren();
    void ApplyScaling();
    void ScrollBy(int dx, int dy);
    void UpdateCursor(int x, int y);
    void PointerMoved(bool inside, int x, int y);
    // The frame of the normal placement (neither minimised nor maximised),
    // asked of the window manager before the window is first mapped.
    FrameExtents NormalFrame();
    // The window's rectangle, frame included, as the window manager has it now.
    void OuterRect(int& left, int& top, int& width, int& height);

    std::vector<TControl*> controls_;
    TControl* capture_ = nullptr;
    TWindowState windowState_ = wsNormal;
    bool autoScroll_ = true;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    int designed_[4] = {0, 0, 0, 0};
    // Where the pointer last was in the window, in client coordinates.
    bool pointerInside_ = false;
    int pointerX_ = 0, pointerY_ = 0;
    int lastHorz_ = 0, lastVert_ = 0;
    bool updatingScroll_ = false;
    bool inResize_ = false;
    std::unique_ptr<FormWidget> window_;
    std::unique_ptr<WindowFrame> frame_;
    FrameExtents normalFrame_;
    bool frameAsked_ = false;
};

}  // namespace vcl
