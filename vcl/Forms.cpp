#include "vcl/Forms.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "vcl/Application.h"
#include "vcl/Painting.h"
#include "vcl/Reader.h"
#include "vcl/Resources.h"
#include "vcl/TestHooks.h"

namespace vcl {

// ---------------------------------------------------------------------------
// The form's window: paints the window-less controls and hands the mouse to
// the form, which routes it.

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm& form) : form_(form) {
        setMouseTracking(true);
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
    void resizeEvent(QResizeEvent*) override { form_.SizeReport(TForm::FireOnResize::Always); }
    void moveEvent(QMoveEvent*) override { form_.SizeReport(TForm::FireOnResize::IfSizeChanged); }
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
            form_.SizeReport(TForm::FireOnResize::IfSizeChanged);
        }
    }
    // Every mouse event of the window passes here, also those over child
    // widgets, so the form knows where a pointer at rest lies.
    bool eventFilter(QObject* watched, QEvent* e) override {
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
    window_ = std::make_unique<FormWidget>(*this);
    FormWidget* w = window_.get();
    // A new frame can change the outer size with the client's unchanged.
    frame_ = std::make_unique<WindowFrame>(w, [this] { SizeReport(FireOnResize::IfSizeChanged); });
    QObject::connect(w->hbar_, &QScrollBar::valueChanged, [this](int value) {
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

void TForm::InsertControl(TControl* c) {
    controls_.push_back(c);
}

void TForm::RemoveControl(TControl* c) {
    std::erase(controls_, c);
    if (capture_ == c) capture_ = nullptr;
}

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

void TForm::SizeReport(FireOnResize fire) {
    if (!Window()) return;
    int l, t, w, h;
    OuterRect(l, t, w, h);
    if (w <= 0 || h <= 0) return;
    if (fire == FireOnResize::IfSizeChanged && w == Width() && h == Height()) {
        TControl::SetBounds(l, t, Width(), Height());
        return;
    }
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
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (c->IsWindowed()) continue;
        if (c->Visible() && c->Enabled() && c->ContainsPoint(x, y)) return c;
    }
    return nullptr;
}

void TForm::RouteMouse(MouseKind kind, TMouseButton button, int x, int y) {
    GuardedCall([&] {
        switch (kind) {
            case MouseKind::Press:
            case MouseKind::DoublePress: {
                TControl* target = capture_ ? capture_ : ControlAtPos(x, y);
                if (!target) return;  // the form itself has no mouse handler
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
                if (button == TMouseButton::mbLeft) capture_ = nullptr;
                if (target) target->MouseUp(button, x, y);
                break;
            }
        }
    });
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

void TForm::PointerTargetsChanged() {
    if (pointerInside_ && !Loading()) UpdateCursor(pointerX_, pointerY_);
}

void TForm::PaintControls(QPainter& p, int cl, int ct, int cw, int ch) {
    const QRect clip(cl, ct, cw, ch);
    p.fillRect(clip, ToQColor(color_));
    for (TControl* c : controls_) {
        if (c->IsWindowed() || !c->Visible()) continue;
        const QRect r(c->Left(), c->Top(), c->Width(), c->Height());
        if (!r.intersects(clip)) continue;
        p.save();
        p.setClipRect(r & clip);
        c->Paint(p);
        p.restore();
    }
}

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
    const int needH = bottom + lastVert_;
    const int ww = w->width(), wh = w->height();
    const int vbw = w->vbar_->sizeHint().width();
    const int hbh = w->hbar_->sizeHint().height();
    bool hv = false, vv = false;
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
    w->vbar_->setRange(0, vv ? needH - ch : 0);
    w->hbar_->setVisible(hv);
    w->vbar_->setVisible(vv);
    w->hbar_->raise();
    w->vbar_->raise();
}

void TForm::ScrollBy(int dx, int dy) {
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
int gForcedDpi = 0;
int ScreenDpi() {
    if (gForcedDpi > 0) return gForcedDpi;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? static_cast<int>(std::lround(s->logicalDotsPerInchY())) : 96;
}
}  // namespace

void testing::SetScreenDensity(int dpi) {
    gForcedDpi = dpi;
}

// The designed window was laid out for a desktop of PixelsPerInch whose form
// font had a text height of TextHeight: where this desktop differs, positions,
// sizes and the buttons' fonts follow it.
void TForm::ApplyScaling() {
    const int dpi = ScreenDpi();
    if (dpi != pixelsPerInch_ && pixelsPerInch_ > 0) font_.Height = MulDiv(font_.Height, dpi, pixelsPerInch_);
    const int h = QFontMetrics(ToQFont(font_)).height();
    if (h == textHeight_ || textHeight_ <= 0 || h <= 0) return;
    for (TControl* c : controls_) c->ChangeScale(h, textHeight_);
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
    ApplyScaling();
    SetLoading(false);
    for (TComponent* c : Components()) c->SetLoading(false);
    for (TComponent* c : Components()) c->Loaded();
    if (QWidget* w = Window()) w->setWindowTitle(QString::fromStdString(Caption()));
}

}  // namespace vcl
