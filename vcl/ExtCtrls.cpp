/*
 * Supplies three form components: a picture, a bevelled panel with its own widget, and a timer.
 * TImage holds a graphic, chosen by the class name in its stored data, and with AutoSize on it
 * bends SetBounds to the picture's size. TPanel creates a widget that reads the panel's colour and
 * bevel at each paint. TTimer's setters meet in UpdateTimer, which decides whether a QTimer runs,
 * and its ticks reach the handler through GuardedCall.
 */
#include "vcl/ExtCtrls.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "vcl/Application.h"
#include "vcl/Painting.h"
#include "vcl/Reader.h"
#include "vcl/TestHooks.h"

namespace vcl {

namespace {
const RegisteredClass<TImage> imageClass("TImage");
const RegisteredClass<TPanel> panelClass("TPanel");
const RegisteredClass<TTimer> timerClass("TTimer");
}  // namespace

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 105, 105);
}

void TImage::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    // The new graphic takes on the control's transparency here, before the move gives it away.
    if (graphic) graphic->SetTransparent(transparent_);
    picture_.SetGraphic(std::move(graphic));
    if (autoSize_ && picture_.Graphic()) TGraphicControl::SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    // SetBounds returns early when nothing changes, so a new picture of the same size still needs
    // this repaint request.
    Invalidate();
}

void TImage::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // AutoSize keeps the control at its picture's size.
    if (autoSize_ && picture_.Graphic()) {
        AWidth = picture_.Width();
        AHeight = picture_.Height();
    }
    TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TImage::Paint(QPainter& painter) {
    if (const TGraphic* g = picture_.Graphic()) g->Draw(painter, Left(), Top());
}

void TImage::ReadPictureData(const std::vector<std::uint8_t>& data) {
    // [length of the class name][class name][u32 count][count bytes]
    if (data.empty() || 1u + data[0] > data.size()) throw EReadError("Stream read error");
    const std::string className(reinterpret_cast<const char*>(data.data() + 1), data[0]);
    const GraphicFactory* factory = TFileFormatsList::Instance().FindClassName(className);
    if (!factory) return;  // no picture class of that name: no picture, no failure
    // Offset of the count. A name of 7 letters fills bytes 1 to 7, so the count is at 8 to 11 and
    // the picture starts at 12. The first check keeps this offset within the data, so the
    // subtraction below cannot wrap.
    const std::size_t at = 1u + data[0];
    if (data.size() - at < 4) throw EReadError("Stream read error");
    // The lowest byte comes first: the hex bytes 10 02 00 00 give 0x210, which is 528.
    const std::uint32_t count = static_cast<std::uint32_t>(data[at]) | (static_cast<std::uint32_t>(data[at + 1]) << 8) |
            (static_cast<std::uint32_t>(data[at + 2]) << 16) | (static_cast<std::uint32_t>(data[at + 3]) << 24);
    // Subtracting from the size, rather than adding to count, keeps a huge count from overflowing
    // the test. Bytes beyond count are ignored.
    if (count > data.size() - at - 4) throw EReadError("Stream read error");
    std::unique_ptr<TGraphic> graphic = (*factory)();
    // Runs before SetGraphic, so data that makes it throw leaves the present picture in place.
    graphic->ReadData(data.data() + at + 4, count);
    SetGraphic(std::move(graphic));
}

bool TImage::ReadProperty(const std::string& name, const FormValue& v, TReader& r) {
    if (name == "AutoSize") {
        autoSize_ = TReader::Boolean(v);
        // SetBounds replaces the size passed here with the picture's. SetGraphic resizes too, so
        // AutoSize and Picture.Data can be read in either order.
        if (autoSize_ && picture_.Graphic()) SetBounds(Left(), Top(), Width(), Height());
    } else if (name == "Picture.Data") {
        ReadPictureData(TReader::Binary(v));
    } else if (name == "Transparent") {
        transparent_ = TReader::Boolean(v);
        // Covers a picture read earlier; one read later gets the flag in SetGraphic.
        if (picture_.Graphic()) picture_.Graphic()->SetTransparent(transparent_);
    } else if (name == "Stretch" || name == "Center" || name == "Proportional" || name == "IncrementalDisplay") {
        if (TReader::Boolean(v)) throw EReadError("Invalid property value");  // only natural size is drawn
    } else {
        return TGraphicControl::ReadProperty(name, v, r);
    }
    return true;
}

// ---------------------------------------------------------------------------
// TPanel

namespace {

class PanelWidget : public QWidget {
public:
    PanelWidget(QWidget* parent, const TPanel& panel) : QWidget(parent), panel_(panel) {
        // Tells Qt not to clear the background first, so paintEvent has to cover the whole
        // rectangle, as its fillRect does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(panel_.Color()));
        // bvNone and bvSpace match neither branch and leave the plain fill without a frame.
        if (panel_.BevelOuter() == bvRaised)
            Frame3D(p, rect(), clBtnHighlight, clBtnShadow, 0, panel_.BevelWidth());
        else if (panel_.BevelOuter() == bvLowered)
            Frame3D(p, rect(), clBtnShadow, clBtnHighlight, 0, panel_.BevelWidth());
    }

private:
    // A reference, so each repaint shows the current values; the panel has to outlive this widget.
    const TPanel& panel_;
};

}  // namespace

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 185, 41);
}

std::unique_ptr<QWidget> TPanel::CreateWidget(QWidget* parent) {
    return std::make_unique<PanelWidget>(parent, *this);
}

bool TPanel::ReadProperty(const std::string& name, const FormValue& v, TReader& r) {
    if (name == "BevelOuter") {
        const std::string s = TReader::Ident(v);
        // A name other than these three gives bvRaised.
        bevelOuter_ = s == "bvNone" ? bvNone : s == "bvLowered" ? bvLowered : s == "bvSpace" ? bvSpace : bvRaised;
    } else if (name == "BevelWidth") {
        bevelWidth_ = TReader::Int32(v);
    } else {
        return TWinControl::ReadProperty(name, v, r);
    }
    return true;
}

// ---------------------------------------------------------------------------
// TTimer

namespace {
bool gTimersFail = false;
}

void testing::SetTimersFail(bool fail) {
    // While set, arming a timer throws; timers already running go on until a setter calls
    // UpdateTimer.
    gTimersFail = fail;
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int value) {
    if (value == interval_) return;
    // Stored before UpdateTimer, so the new value stays even when arming the timer throws.
    interval_ = value;
    UpdateTimer();
}

void TTimer::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
    onTimer_ = std::move(handler);
    UpdateTimer();
}

bool TTimer::Armed() const {
    return timer_ && timer_->isActive();
}

void TTimer::UpdateTimer() {
    // Stopping first makes each change restart the count: with 1000 ms set, a new handler after
    // 900 ms begins a full interval again. It also leaves the timer stopped when a condition below
    // fails or the throw is reached.
    if (timer_) timer_->stop();
    if (interval_ == 0 || !enabled_ || !onTimer_) return;
    if (gTimersFail) throw EOutOfResources("Not enough timers available");
    // The QTimer is made at the first successful arming and reused afterwards, so the signal is
    // connected once.
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        // Qt lets a coarse timer stray by about 5 percent, so a 1000 ms tick may come between 950
        // and 1050 ms.
        timer_->setTimerType(Qt::CoarseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] {
            // An exception must not travel through Qt's event loop. GuardedCall shows an Exception
            // from the handler, and the timer stays active for the next tick.
            GuardedCall([this] {
                if (onTimer_) onTimer_(this);
            });
        });
    }
    timer_->start(interval_);
}

bool TTimer::ReadProperty(const std::string& name, const FormValue& v, TReader& r) {
    // Each of these setters may call UpdateTimer, so the timer starts with whichever property
    // completes its three conditions, whatever their order in the form.
    if (name == "Interval") SetInterval(TReader::Int32(v));
    else if (name == "Enabled") SetEnabled(TReader::Boolean(v));
    else if (name == "OnTimer") SetOnTimer(r.Method(v));
    else if (name == "Left" || name == "Top") TReader::Int32(v);  // where the designer drew it
    else return TComponent::ReadProperty(name, v, r);
    return true;
}

}  // namespace vcl
