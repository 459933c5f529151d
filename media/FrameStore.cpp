#include "media/FrameStore.h"

#include <QPainter>
#include <QWidget>

#include "media/VideoSurface.h"

namespace media {

FrameStore::FrameStore(int width, int height)
    : width_(width), height_(height), stride_(((width * 4) + 63) / 64 * 64) {
    for (auto& b : buffers_) b.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_), 0);
}

void FrameStore::Present() {
    std::lock_guard lock(mutex_);
    shown_ = 1 - shown_;
    hasPicture_ = true;
    // One paint request at a time: when the UI thread falls behind, it paints
    // the newest picture once instead of every one it missed.
    if (surface_ && !pending_.exchange(true)) VideoSurface::RequestPaint(surface_);
}

void FrameStore::Paint(QWidget& on) {
    QPainter painter(&on);
    std::lock_guard lock(mutex_);
    if (!hasPicture_) {
        painter.fillRect(0, 0, width_, height_, Qt::black);
        return;
    }
    const QImage image(buffers_[shown_].data(), width_, height_, stride_, kFormat);
    painter.drawImage(0, 0, image);
}

void FrameStore::Attach(VideoSurface* surface) {
    std::lock_guard lock(mutex_);
    surface_ = surface;
    pending_.store(false);
}

}  // namespace media
