// The device's own child of the window it was given: a widget at the clip's
// natural size in the window's top-left corner that paints the picture on
// show. Being a child, it is hidden with the window and costs nothing then.
#pragma once

#include <QEvent>
#include <QWidget>

#include <memory>

namespace media {

class FrameStore;

class VideoSurface : public QWidget {
public:
    static const QEvent::Type kFrameEvent;
    // Any thread: asks the surface to paint the picture on show.
    static void RequestPaint(VideoSurface* surface);

    VideoSurface(QWidget* window, std::shared_ptr<FrameStore> store);
    ~VideoSurface() override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    std::shared_ptr<FrameStore> store_;
};

}  // namespace media
