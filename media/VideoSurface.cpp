#include "media/VideoSurface.h"

#include "media/FrameStore.h"

#include <QCoreApplication>

#include <atomic>

namespace media {

const QEvent::Type VideoSurface::kFrameEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {
// A paint request is made on the video thread and reaches the widget through
// Qt's queue of posted events, whose futex-based lock ThreadSanitizer cannot
// see; this release and acquire show it the order that lock gives.
std::atomic<unsigned> g_requests{0};
}  // namespace

void VideoSurface::RequestPaint(VideoSurface* surface) {
    QEvent* request = new QEvent(kFrameEvent);
    g_requests.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(surface, request);
}

VideoSurface::VideoSurface(QWidget* window, std::shared_ptr<FrameStore> store)
    : QWidget(window), store_(std::move(store)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Clicks on the picture belong to the window beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, store_->Width(), store_->Height());
    store_->Attach(this);
    show();
    store_->SetSeen(isVisible());
}

VideoSurface::~VideoSurface() {
    // After this no paint request is posted to the widget any more; those
    // still queued go with the widget.
    store_->Attach(nullptr);
    store_->SetSeen(false);
}

bool VideoSurface::event(QEvent* e) {
    g_requests.load(std::memory_order_acquire);
    if (e->type() == kFrameEvent) {
        store_->PaintDone();
        if (isVisible()) update();
        return true;
    }
    return QWidget::event(e);
}

void VideoSurface::paintEvent(QPaintEvent*) { store_->Paint(*this); }

void VideoSurface::showEvent(QShowEvent*) { store_->SetSeen(isVisible()); }

void VideoSurface::hideEvent(QHideEvent*) { store_->SetSeen(false); }

}  // namespace media
