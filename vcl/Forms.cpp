/*
 * Takes a form from its resource to the end of the program: loading, window, mouse, painting,
 * scrolling, the message loop and error reporting. Runtime brings up Qt, the class registry and
 * Application, in that order; a form then reads its tree through InitInheritedComponent,
 * FormCreated makes the first one the main form, and Run shows it. Qt events reach FormWidget,
 * which passes them to TForm; TForm finds the window-less control concerned or updates its bounds.
 * The flags updatingScroll_ and inResize_ and the loading state hold UpdateScrollBars back while
 * controls are on the move. Exceptions from handlers end in Application, which shows them and lets
 * the loop go on.
 */
#include "vcl/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontMetrics>
#include <QIcon>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <unistd.h>

#include "vcl/Buttons.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/MPlayer.h"
#include "vcl/OleCtrls.h"
#include "vcl/Reader.h"
#include "vcl/Resources.h"
#include "vcl/TestHooks.h"

namespace vcl {

// Set while a Runtime exists and null before and after, so code that can run outside that span,
// such as destructors and GuardedCall, tests it first.
TApplication* Application = nullptr;

// ---------------------------------------------------------------------------
// The form's window: paints the window-less controls and hands the mouse to
// the form, which routes it.

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm& form) : form_(form) {
        // Without tracking, Qt reports moves only while a button is held, and the cursor over a
        // control would not follow the pointer.
        setMouseTracking(true);
        // Tells Qt not to clear the background first; PaintControls must therefore fill the whole
        // exposed rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent);
        hbar_ = new QScrollBar(Qt::Horizontal, this);
        vbar_ = new QScrollBar(Qt::Vertical, this);
        hbar_->hide();
        vbar_->hide();
        hbar_->setCursor(Qt::ArrowCursor);
        vbar_->setCursor(Qt::ArrowCursor);
    }
    QScrollBar* hbar_;
    QScrollBar* vbar_;

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const QRect r = e->rect();
        form_.PaintControls(p, r.x(), r.y(), r.width(), r.height());
    }
    static TMouseButton Button(Qt::MouseButton b) {
        return b == Qt::LeftButton ? TMouseButton::mbLeft
               : b == Qt::RightButton ? TMouseButton::mbRight
                                      : TMouseButton::mbMiddle;
    }
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        form_.RouteMouse(TForm::MouseKind::Press, Button(e->button()), p.x(), p.y());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        form_.RouteMouse(TForm::MouseKind::DoublePress, Button(e->button()), p.x(), p.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        form_.RouteMouse(TForm::MouseKind::Move, TMouseButton::mbLeft, p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        form_.RouteMouse(TForm::MouseKind::Release, Button(e->button()), p.x(), p.y());
    }
    // A resize reports in full and reaches OnResize once loading is over; a move passes true,
    // which stops short of the handler when the outer size is the same.
    void resizeEvent(QResizeEvent*) override { form_.SizeReport(false); }
    void moveEvent(QMoveEvent*) override { form_.SizeReport(true); }
    // Follows state changes made by the user or the desktop as well as by SetWindowState.
    // Minimised is tested first, since the states are flags and a minimised window can be
    // maximised underneath.
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::WindowStateChange) {
            const auto* ev = static_cast<QWindowStateChangeEvent*>(e);
            const bool wasMinimized = ev->oldState() & Qt::WindowMinimized;
            const Qt::WindowStates s = windowState();
            if (s & Qt::WindowMinimized) {
                form_.windowState_ = wsMinimized;
            } else if (s & Qt::WindowMaximized) {
                form_.windowState_ = wsMaximized;
            } else {
                form_.windowState_ = wsNormal;
                // A window that started minimised comes back at its designed
                // bounds, not maximised.
                if (wasMinimized)
                    form_.SetBounds(form_.DesignedLeft(), form_.DesignedTop(), form_.DesignedWidth(),
                                    form_.DesignedHeight());
            }
            form_.SizeReport(true);
        }
    }
    // Every mouse event of the window passes here, also those over child
    // widgets, so the form knows where a pointer at rest lies.
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The filter sits on the native window, where events arrive before Qt hands them to a
        // child widget, and the positions are therefore in window coordinates.
        if (watched == windowHandle()) {
            switch (e->type()) {
                case QEvent::Enter: {
                    const QPoint p = static_cast<QEnterEvent*>(e)->position().toPoint();
                    form_.PointerMoved(true, p.x(), p.y());
                    break;
                }
                case QEvent::Leave: form_.PointerMoved(false, 0, 0); break;
                case QEvent::MouseMove:
                case QEvent::MouseButtonPress:
                case QEvent::MouseButtonRelease:
                case QEvent::MouseButtonDblClick: {
                    const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
                    form_.PointerMoved(rect().contains(p), p.x(), p.y());
                    break;
                }
                default: break;
            }
        }
        return QWidget::eventFilter(watched, e);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WinIdChange && windowHandle()) {
            windowHandle()->removeEventFilter(this);
            windowHandle()->installEventFilter(this);
        }
        return QWidget::event(e);
    }
    void closeEvent(QCloseEvent* e) override {
        // Closing the main window ends the program; the window itself stays
        // until the form is freed at exit.
        e->ignore();
        form_.Close();
    }

private:
    friend class TForm;
    TForm& form_;
};

// ---------------------------------------------------------------------------

const TPublished::FieldSetter* TPublished::FindField(const std::string& name) const {
    auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : &it->second;
}

const TPublished::MethodBinder* TPublished::FindMethod(const std::string& name) const {
    auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : &it->second;
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    SetVisible(false);
    color_ = clBtnFace;
    // The window is built here, hidden, so that bounds and caption read later have somewhere to
    // go. The frame comes after it because it is built on the widget.
    window_ = std::make_unique<FormWidget>(*this);
    FormWidget* w = window_.get();
    // A new frame can change the outer size with the client's unchanged.
    frame_ = std::make_unique<WindowFrame>(w, [this] { SizeReport(true); });
    QObject::connect(w->hbar_, &QScrollBar::valueChanged, [this](int value) {
        // Moving the bar from 0 to 30 gives a delta of -30, so the controls go left by 30.
        // lastHorz_ keeps how far they are shifted, which UpdateScrollBars adds back when it
        // measures them.
        const int delta = lastHorz_ - value;
        lastHorz_ = value;
        if (delta) ScrollBy(delta, 0);
    });
    QObject::connect(w->vbar_, &QScrollBar::valueChanged, [this](int value) {
        const int delta = lastVert_ - value;
        lastVert_ = value;
        if (delta) ScrollBy(0, delta);
    });
}

// Order matters: the components go while controls_ and the window still exist, then the frame,
// which was given the widget, and the widget last.
TForm::~TForm() {
    if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
    capture_ = nullptr;
    DestroyComponents();
    frame_.reset();
    window_.reset();
}

QWidget* TForm::Window() const {
    return window_.get();
}

std::unique_ptr<QWidget> TForm::CreateWidget(QWidget*) {
    return nullptr;
}

const TPublished& TForm::Published() const {
    static const TPublished none;
    return none;
}

// List order is stacking order: PaintControls draws from the front of the list and ControlAtPos
// searches from its end.
void TForm::InsertControl(TControl* c) {
    controls_.push_back(c);
}

void TForm::RemoveControl(TControl* c) {
    std::erase(controls_, c);
    // A captured control that goes away in the middle of a drag must not receive the rest of it.
    if (capture_ == c) capture_ = nullptr;
}

// Takes outer bounds, as the form stores them, and gives the widget the client part. What is set
// while loading is also kept as the designed bounds, to which a window that started minimised
// returns.
void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (Loading()) {
        designed_[0] = ALeft;
        designed_[1] = ATop;
        designed_[2] = AWidth;
        designed_[3] = AHeight;
    }
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    QWidget* w = Window();
    if (!w) return;
    // The outer size includes the frame of the normal placement: the client
    // gets what that frame leaves of it.
    const FrameExtents f = NormalFrame();
    // With outer bounds 100, 50, 400, 300 and a frame of 4 left, right and bottom and 24 on top,
    // the client lies at 104, 74 with a size of 392 by 272. At least one pixel is kept each way.
    w->setGeometry(ALeft + f.left, ATop + f.top, std::max(1, AWidth - f.left - f.right),
                   std::max(1, AHeight - f.top - f.bottom));
}

FrameExtents TForm::NormalFrame() {
    if (!frameAsked_ && frame_) {
        frameAsked_ = true;
        frame_->Request();
        normalFrame_ = frame_->Current();
    }
    return normalFrame_;
}

// The reverse of the sum in SetBounds: a client of 392 by 272 at 104, 74 gives 400 by 300 at 100,
// 50 again. It needs a window; SizeReport checks that first.
void TForm::OuterRect(int& left, int& top, int& width, int& height) {
    QWidget* w = Window();
    const Qt::WindowStates state = w->windowState();
    QRect client;
    FrameExtents f;
    if (state & Qt::WindowMinimized) {
        // A minimised window reports the place it has when restored.
        client = w->normalGeometry();
        f = NormalFrame();
    } else {
        client = w->geometry();
        f = frame_ ? frame_->Current() : FrameExtents{};
        // A maximised or full-screen window may have another frame, so only a visible window in
        // its normal state updates the remembered one.
        if (!(state & (Qt::WindowMaximized | Qt::WindowFullScreen)) && w->isVisible()) {
            frameAsked_ = true;
            normalFrame_ = f;
        }
    }
    left = client.x() - f.left;
    top = client.y() - f.top;
    width = client.width() + f.left + f.right;
    height = client.height() + f.top + f.bottom;
}

int TForm::ClientWidth() const {
    QWidget* w = Window();
    if (!w) return Width();
    auto* fw = static_cast<FormWidget*>(w);
    // isVisible is false for a bar whose window is not on screen, so a hidden form reports the
    // full width.
    return w->width() - (fw->vbar_->isVisible() ? fw->vbar_->width() : 0);
}

int TForm::ClientHeight() const {
    QWidget* w = Window();
    if (!w) return Height();
    auto* fw = static_cast<FormWidget*>(w);
    return w->height() - (fw->hbar_->isVisible() ? fw->hbar_->height() : 0);
}

void TForm::SetWindowState(TWindowState value) {
    windowState_ = value;
    QWidget* w = Window();
    if (!w || !w->isVisible()) return;
    if (value == wsMaximized) w->showMaximized();
    else if (value == wsMinimized) w->showMinimized();
    else w->showNormal();
}

void TForm::SizeReport(bool sizeChangedOnly) {
    if (!Window()) return;
    int l, t, w, h;
    OuterRect(l, t, w, h);
    if (w <= 0 || h <= 0) return;
    if (sizeChangedOnly && w == Width() && h == Height()) {
        TControl::SetBounds(l, t, Width(), Height());
        return;
    }
    // The base version is called, since TForm::SetBounds would set the widget's geometry again and
    // answer one report with another change.
    TControl::SetBounds(l, t, w, h);
    if (Loading()) return;
    // The scroll bars catch up once the handler is done: scrolling in the
    // middle of a layout would move controls under its feet.
    inResize_ = true;
    if (OnResize) GuardedCall([&] { OnResize(this); });
    inResize_ = false;
    UpdateScrollBars();
}

TControl* TForm::ControlAtPos(int x, int y) const {
    // Searched from the end, so of two overlapping controls the one painted last wins. Windowed
    // controls get their events from Qt directly, and a disabled or invisible one lets the point
    // through to what lies beneath.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (c->IsWindowed()) continue;
        if (c->Visible() && c->Enabled() && c->ContainsPoint(x, y)) return c;
    }
    return nullptr;
}

// The left button captures: from its press to its release the same control gets the mouse events
// routed here, also when the pointer has left it.
void TForm::RouteMouse(MouseKind kind, TMouseButton button, int x, int y) {
    GuardedCall([&] {
        switch (kind) {
            case MouseKind::Press:
            case MouseKind::DoublePress: {
                TControl* target = capture_ ? capture_ : ControlAtPos(x, y);
                if (!target) return;  // the form itself has no mouse handler
                // Set before MouseDown, so that RemoveControl can clear it if the handler does
                // away with the control.
                if (button == TMouseButton::mbLeft) capture_ = target;
                target->MouseDown(button, kind == MouseKind::DoublePress, x, y);
                break;
            }
            case MouseKind::Move: {
                if (TControl* target = capture_ ? capture_ : ControlAtPos(x, y)) target->MouseMove(x, y);
                break;
            }
            case MouseKind::Release: {
                TControl* target = capture_ ? capture_ : ControlAtPos(x, y);
                // Released before MouseUp runs, because a handler that opens a dialog would
                // otherwise leave later events going to this control.
                if (button == TMouseButton::mbLeft) capture_ = nullptr;
                if (target) target->MouseUp(button, x, y);
                break;
            }
        }
    });
    // Comes after the handler, which may have shown, hidden or moved controls under the pointer.
    UpdateCursor(x, y);
}

namespace {
// Qt brings the cursor of a top-level window up to date only when the pointer
// moves from one widget to another, and after a child widget has been shown
// and hidden under a pointer at rest it goes on giving the window that
// child's cursor, whatever the form asks for. So the form sets the cursor of
// its window itself, as well as its own.
void ApplyCursor(QWidget* window, QWidget* beneath, Qt::CursorShape shape) {
    if (beneath == window && (!window->testAttribute(Qt::WA_SetCursor) || window->cursor().shape() != shape))
        window->setCursor(shape);
    if (QWindow* native = window->windowHandle()) native->setCursor(shape);
}
}  // namespace

void TForm::UpdateCursor(int x, int y) {
    QWidget* w = Window();
    if (!w || !w->isVisible()) return;
    // While the button is held the captured control keeps the pointer; else
    // a child window shows its own cursor over itself.
    if (!capture_) {
        if (QWidget* child = w->childAt(x, y)) return ApplyCursor(w, child, child->cursor().shape());
    }
    TControl* c = capture_ ? capture_ : ControlAtPos(x, y);
    ApplyCursor(w, w, c && c->Cursor() == crHandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TForm::PointerMoved(bool inside, int x, int y) {
    pointerInside_ = inside;
    pointerX_ = x;
    pointerY_ = y;
}

// A pointer at rest sends no events, so a control that appears or vanishes under it has to be
// judged from the last position noted.
void TForm::PointerTargetsChanged() {
    if (pointerInside_ && !Loading()) UpdateCursor(pointerX_, pointerY_);
}

void TForm::PaintControls(QPainter& p, int cl, int ct, int cw, int ch) {
    const QRect clip(cl, ct, cw, ch);
    QColor face;
    face.setRgb(ColorToRGB(color_));
    p.fillRect(clip, face);
    for (TControl* c : controls_) {
        if (c->IsWindowed() || !c->Visible()) continue;
        const QRect r(c->Left(), c->Top(), c->Width(), c->Height());
        if (!r.intersects(clip)) continue;
        // The painter is not shifted: a control paints at its own Left and Top in the window. The
        // clip keeps it inside its bounds and the exposed part, and save and restore keep its
        // painter settings from the next control.
        p.save();
        p.setClipRect(r & clip);
        c->Paint(p);
        p.restore();
    }
}

// Works out which bars are needed and how far they reach. It returns at once while controls are
// being moved, during OnResize and while loading, when the edges are not settled.
void TForm::UpdateScrollBars() {
    auto* w = static_cast<FormWidget*>(Window());
    if (!w || !autoScroll_ || updatingScroll_ || inResize_ || Loading()) return;
    updatingScroll_ = true;
    int right = 0, bottom = 0;
    for (TControl* c : controls_) {
        if (!c->Visible()) continue;
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    // The range covers the farthest edge as it stood before scrolling.
    const int needW = right + lastHorz_;
    // A bottom edge designed at 500 and scrolled by 30 now lies at 470; adding 30 gives 500 again.
    const int needH = bottom + lastVert_;
    const int ww = w->width(), wh = w->height();
    const int vbw = w->vbar_->sizeHint().width();
    const int hbh = w->hbar_->sizeHint().height();
    bool hv = false, vv = false;
    // One bar takes room from the other, hence two passes. With a 200 by 100 window, 16-pixel bars
    // and a need of 195 by 120, the first pass finds only the vertical bar; it leaves 184 across,
    // so the second adds the horizontal one.
    for (int i = 0; i < 2; ++i) {
        hv = needW > ww - (vv ? vbw : 0);
        vv = needH > wh - (hv ? hbh : 0);
    }
    const int cw = ww - (vv ? vbw : 0);
    const int ch = wh - (hv ? hbh : 0);
    w->hbar_->setGeometry(0, wh - hbh, cw, hbh);
    w->vbar_->setGeometry(ww - vbw, 0, vbw, ch);
    w->hbar_->setPageStep(std::max(1, cw));
    w->vbar_->setPageStep(std::max(1, ch));
    w->hbar_->setSingleStep(8);
    w->vbar_->setSingleStep(8);
    updatingScroll_ = false;
    // Changing a range can move the position, which scrolls the controls.
    w->hbar_->setRange(0, hv ? needW - cw : 0);
    // The range ends where the farthest edge meets the edge of the client area: a need of 120 in a
    // client 84 high gives 36. A bar no longer needed gets range 0, which moves its position to 0
    // and brings the controls back.
    w->vbar_->setRange(0, vv ? needH - ch : 0);
    w->hbar_->setVisible(hv);
    w->vbar_->setVisible(vv);
    w->hbar_->raise();
    w->vbar_->raise();
}

void TForm::ScrollBy(int dx, int dy) {
    // Keeps UpdateScrollBars from measuring while some controls have moved and others have not.
    updatingScroll_ = true;
    for (TControl* c : controls_) c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    updatingScroll_ = false;
    if (QWidget* w = Window()) w->update();
}

int TForm::HorzScrollPosition() const { return lastHorz_; }
int TForm::VertScrollPosition() const { return lastVert_; }
bool TForm::HorzScrollBarVisible() const {
    auto* w = static_cast<FormWidget*>(Window());
    return w && !w->hbar_->isHidden();
}
bool TForm::VertScrollBarVisible() const {
    auto* w = static_cast<FormWidget*>(Window());
    return w && !w->vbar_->isHidden();
}

void TForm::CreateWindowedChildren() {
    for (TControl* c : controls_) {
        if (!c->IsWindowed() || !c->Visible()) continue;
        static_cast<TWinControl*>(c)->CreateHandle();
    }
}

void TForm::Show() {
    QWidget* w = Window();
    if (!w) return;
    // The frame is asked for and the children's widgets are made before the window appears, so
    // that they come up with it.
    NormalFrame();
    CreateWindowedChildren();
    SetVisible(true);
    if (windowState_ == wsMaximized) w->showMaximized();
    else if (windowState_ == wsMinimized) w->showMinimized();
    else w->showNormal();
}

void TForm::Close() {
    if (Application && Application->MainForm() == this) Application->Terminate();
    else if (QWidget* w = Window()) w->hide();
}

bool TForm::ReadProperty(const std::string& name, const FormValue& v, TReader& r) {
    if (name == "Caption") {
        SetCaption(TReader::String(v));
        if (QWidget* w = Window()) w->setWindowTitle(QString::fromStdString(Caption()));
    } else if (name == "OnResize") {
        OnResize = r.Method(v);
    } else if (name == "WindowState") {
        const std::string s = TReader::Ident(v);
        windowState_ = s == "wsMaximized" ? wsMaximized : s == "wsMinimized" ? wsMinimized : wsNormal;
    } else if (name == "PixelsPerInch") {
        pixelsPerInch_ = TReader::Int32(v);
    } else if (name == "TextHeight") {
        textHeight_ = TReader::Int32(v);
    } else if (name == "OldCreateOrder" || name == "Position" || name == "BorderStyle" || name == "BorderIcons") {
        // The defaults hold: a sizeable, designed-position window.
    } else if (name == "AutoScroll") {
        autoScroll_ = TReader::Boolean(v);
    } else if (name == "Visible") {
        // A form becomes visible when it is shown.
    } else {
        return TWinControl::ReadProperty(name, v, r);
    }
    return true;
}

namespace {
// Multiplies in double, so the product cannot overflow an int, and rounds halves away from zero:
// -11 * 120 / 96 = -13.75 gives -14. c must not be 0; ApplyScaling checks that its divisors are
// positive.
int MulDiv(int a, int b, int c) {
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}
// What the form font stands for on this desktop, at a pixel height.
QFont QtFont(const TFont& f, int height) {
    QFont font(QString::fromStdString(f.Name));
    font.setPixelSize(std::max(1, std::abs(height)));
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    return font;
}
int gForcedDpi = 0;
int ScreenDpi() {
    if (gForcedDpi > 0) return gForcedDpi;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? static_cast<int>(std::lround(s->logicalDotsPerInchY())) : 96;
}
}  // namespace

// The designed window was laid out for a desktop of PixelsPerInch whose form
// font had a text height of TextHeight: where this desktop differs, positions,
// sizes and the buttons' fonts follow it.
void TForm::ApplyScaling() {
    const int dpi = ScreenDpi();
    if (dpi != pixelsPerInch_ && pixelsPerInch_ > 0) font_.Height = MulDiv(font_.Height, dpi, pixelsPerInch_);
    const int h = QFontMetrics(QtFont(font_, font_.Height)).height();
    // With a text height of 13 in the design and 16 here, a Left of 100 becomes 123. Equal
    // heights, or a height that is not positive, leave the layout as it is.
    if (h == textHeight_ || textHeight_ <= 0 || h <= 0) return;
    for (TControl* c : controls_) {
        auto* image = dynamic_cast<TImage*>(c);
        // An auto-sized image has taken the size of its graphic and just moves; scaling it would
        // part the two.
        const bool keepSize = image && image->AutoSize() && image->Picture().Graphic();
        c->SetBounds(MulDiv(c->Left(), h, textHeight_), MulDiv(c->Top(), h, textHeight_),
                     keepSize ? c->Width() : MulDiv(c->Width(), h, textHeight_),
                     keepSize ? c->Height() : MulDiv(c->Height(), h, textHeight_));
        if (dynamic_cast<TSpeedButton*>(c)) c->Font().Height = MulDiv(c->Font().Height, h, textHeight_);
    }
}

void TForm::InitInheritedComponent() {
    const TResource* res = FindResource(RT_RCDATA, ClassName());
    if (!res) throw EResNotFound(Format("Resource %s not found", ClassName()));
    const FormObject tree = ReadForm(res->data, res->size);
    TReader reader(*this);
    SetLoading(true);
    try {
        reader.ReadRootComponent(tree);
    } catch (...) {
        SetLoading(false);
        throw;
    }
    // Still in the loading state, so UpdateScrollBars ignores the moves made here.
    ApplyScaling();
    SetLoading(false);
    // Two passes: a Loaded that touches another component finds it already out of the loading
    // state.
    for (TComponent* c : Components()) c->SetLoading(false);
    for (TComponent* c : Components()) c->Loaded();
    if (QWidget* w = Window()) w->setWindowTitle(QString::fromStdString(Caption()));
}

// ---------------------------------------------------------------------------

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
    title_ = DefaultTitle(ExecutablePath());
}

TApplication::~TApplication() {
    // The owned components are freed here, while mainForm_ and Application still exist, because
    // the destructor of a form reads both.
    DestroyComponents();
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    // Nothing on this desktop needs bringing up before the first form.
}

void TApplication::FormCreated(TForm* form) {
    if (!mainForm_) mainForm_ = form;
    // The window exists from here on, hidden, in the state it will be shown
    // in; its normal place stays the designed one, where a restore puts it.
    if (QWidget* w = form->Window()) {
        if (form->WindowState() == wsMaximized) w->setWindowState(Qt::WindowMaximized);
    }
}

void TApplication::Run() {
    TForm* form = mainForm_;
    if (form) {
        if (showCommand_ == 3) form->windowState_ = wsMaximized;
        else if (showCommand_ == 7) form->windowState_ = wsMinimized;
        if (form->windowState_ == wsMinimized) {
            // Started minimised: restored, the window comes back at its
            // designed bounds.
            form->SetBounds(form->DesignedLeft(), form->DesignedTop(), form->DesignedWidth(),
                            form->DesignedHeight());
        }
        form->Show();
    }
    if (terminated_) return;
    QApplication::exec();
    terminated_ = true;
}

void TApplication::Terminate() {
    terminated_ = true;
    // Queued, so the handler that called Terminate finishes before the loop is told to end.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

std::string TApplication::ErrorBoxText(const std::string& message) {
    // The comparison is by byte value: "Disk full" ends in a letter and gets a full stop, while a
    // text ending in '.', '!' or ')' stays as it is. The unsigned casts put the bytes of non-ASCII
    // UTF-8 above '.' as well.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

std::string TApplication::DefaultTitle(const std::string& exePath) {
    const auto slash = exePath.rfind('/');
    std::string name = slash == std::string::npos ? exePath : exePath.substr(slash + 1);
    // Cuts at the first dot, so "/opt/GAME.v2.bin" gives "GAME" and in the end "Game". A name that
    // starts with a dot leaves nothing and gives an empty title.
    const auto dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    QString q = QString::fromStdString(name);
    if (q.isEmpty()) return {};
    const int first = q.at(0).isHighSurrogate() && q.size() > 1 ? 2 : 1;
    return (q.left(first) + q.mid(first).toLower()).toStdString();
}

void TApplication::ShowException(const Exception& e) {
    const std::string text = ErrorBoxText(e.Message());
    if (presenter_) {
        presenter_(title_, text);
        return;
    }
    QWidget* parent = nullptr;
    if (mainForm_ && mainForm_->Window() && mainForm_->Window()->isVisible()) parent = mainForm_->Window();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_), QString::fromStdString(text),
                    QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    // A dialog's hints, with the close button alone, which window managers
    // that follow them honour; a modality set later would drop them.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box.exec();
}

// Null stands for something thrown that is not a vcl Exception; it is shown with an empty text.
void TApplication::HandleException(const Exception* e) {
    if (e) ShowException(*e);
    else ShowException(Exception(""));
}

void GuardedCall(const std::function<void()>& body) {
    try {
        body();
    } catch (const Exception& e) {
        // With no Application the exception is dropped without a sign, since nothing is there to
        // show it.
        if (Application) Application->HandleException(&e);
    } catch (...) {
        if (Application) Application->HandleException(nullptr);
    }
}

namespace {
std::string gExecutablePath;
}

void testing::SetScreenDensity(int dpi) {
    gForcedDpi = dpi;
}

void testing::SetExecutablePath(const std::string& path) {
    gExecutablePath = path;
}

std::string ExecutablePath() {
    if (!gExecutablePath.empty()) return gExecutablePath;
    // Read whole, however long the path is.
    std::vector<char> buf(256);
    for (;;) {
        // readlink neither adds a zero byte nor reports a cut, so a result that fills the buffer
        // may be incomplete and is tried again with twice the size.
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// ---------------------------------------------------------------------------

namespace {

// An exception that escapes a handler is shown and the loop goes on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Exceptions must not travel through Qt's event loop, so they are stopped here, around the
    // delivery of each event. The false returned then reports the event as not handled.
    bool notify(QObject* receiver, QEvent* e) override {
        try {
            return QApplication::notify(receiver, e);
        } catch (const Exception& ex) {
            if (Application) Application->HandleException(&ex);
        } catch (...) {
            if (Application) Application->HandleException(nullptr);
        }
        return false;
    }
};

// The names have to match the class names in the form resources. Runtime registers them before the
// program can read a form.
void RegisterStandardClasses() {
    RegisterClass("TImage", [](TComponent* o) { return new TImage(o); });
    RegisterClass("TSpeedButton", [](TComponent* o) { return new TSpeedButton(o); });
    RegisterClass("TPanel", [](TComponent* o) { return new TPanel(o); });
    RegisterClass("TMediaPlayer", [](TComponent* o) { return new TMediaPlayer(o); });
    RegisterClass("TShockwaveFlash", [](TComponent* o) { return new TShockwaveFlash(o); });
    RegisterClass("TTimer", [](TComponent* o) { return new TTimer(o); });
    RegisterClass("TSaveDialog", [](TComponent* o) { return new TSaveDialog(o); });
}

}  // namespace

struct Runtime::Impl {
    // The program has no command-line options, and Qt is given none of its
    // own: its argument list is the program's name alone, kept for as long as
    // Qt runs.
    std::string programName;
    // QApplication goes on using argc and argv by reference, so they live in Impl, on the heap,
    // and outlast qt by being declared before it.
    int qtArgc = 1;
    char* qtArgv[2] = {nullptr, nullptr};
    std::unique_ptr<GuardedApplication> qt;
    std::unique_ptr<TApplication> application;
};

Runtime::Runtime(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
    impl_->programName = argc > 0 && argv[0] ? argv[0] : "";
    // Points into programName, which must not be changed from here on.
    impl_->qtArgv[0] = impl_->programName.data();
    impl_->qt = std::make_unique<GuardedApplication>(impl_->qtArgc, impl_->qtArgv);
    // Hiding or closing the last window would otherwise end the loop; the end is left to
    // Terminate.
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterStandardClasses();
    impl_->application = std::make_unique<TApplication>(nullptr);
    Application = impl_->application.get();
    if (const TResource* icon = FindResource(RT_GROUP_ICON, "MAINICON")) {
        QPixmap pm;
        if (pm.loadFromData(icon->data, static_cast<uint>(icon->size), "ICO")) QApplication::setWindowIcon(QIcon(pm));
    }
}

Runtime::~Runtime() {
    // The application object frees its forms before the windowing goes away.
    impl_->application.reset();
    Application = nullptr;
    impl_->qt.reset();
}

}  // namespace vcl
