// Forms and the application object.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <new>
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
    // The window system reported a size (or, with sizeChangedOnly, a frame
    // change that may have changed the outer size).
    void SizeReport(bool sizeChangedOnly);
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

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;
    const char* ClassName() const override { return "TApplication"; }

    void Initialize();
    // Allocates the form, stores it in `reference`, then runs its
    // constructor; on failure the reference is null again and the failure
    // passes on.
    template <class T>
    void CreateForm(T*& reference) {
        void* memory = ::operator new(sizeof(T));
        reference = static_cast<T*>(memory);
        T* form = nullptr;
        try {
            form = ::new (memory) T(this);
        } catch (...) {
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        FormCreated(form);
    }
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ShowException(const Exception& e);
    // The guard around every dispatched event.
    void HandleException(const Exception* e);

    const std::string& Title() const { return title_; }
    TForm* MainForm() const { return mainForm_; }

    // How an error box is shown: the product's is a modal message box; tests
    // put their own in its place.
    using ErrorBoxPresenter = std::function<void(const std::string& caption, const std::string& text)>;
    void SetErrorBoxPresenter(ErrorBoxPresenter presenter) { presenter_ = std::move(presenter); }
    // The start-up show command (the desktop gives none: show default, 10).
    void SetStartupShowCommand(int command) { showCommand_ = command; }

    // Error box text: a period is added when the message is not empty and its
    // last character sorts after the period.
    static std::string ErrorBoxText(const std::string& message);
    // The default title from an executable's path.
    static std::string DefaultTitle(const std::string& exePath);

private:
    friend class TForm;
    void FormCreated(TForm* form);

    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    int showCommand_ = 10;
    ErrorBoxPresenter presenter_;
};

extern TApplication* Application;

// Runs `body` as an event handler: an Exception that leaves it is shown in
// the error box and the program goes on.
void GuardedCall(const std::function<void()>& body);

// The full path of the running executable, read whole.
std::string ExecutablePath();

// The program entry routine, defined by the program. Its result is the exit
// code of the process.
int ProgramMain();

// Brings up the runtime for a process: the Qt application, the application
// object with its title and icon. Qt is given the program's name alone:
// the program has no command-line options, and Qt takes none of its own.
// main() and the tests use it alike.
class Runtime {
public:
    Runtime(int& argc, char** argv);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vcl
