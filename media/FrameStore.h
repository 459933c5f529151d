// The pictures between the device's video thread and the window: two
// preallocated images in the window's pixel format, one on show and one being
// filled. Only the video thread writes the images and chooses which is on
// show; the UI thread only reads the one on show, under the lock, while it
// paints.
#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class QWidget;

namespace media {

class VideoSurface;

class FrameStore {
public:
    // The window's pixel format: what the backing store of a Qt window on
    // X11 holds, so painting is a plain copy.
    static constexpr QImage::Format kFormat = QImage::Format_RGB32;

    FrameStore(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }

    // Video thread: the image to fill next, never the one on show.
    std::uint8_t* Back() { return buffers_[1 - shown_].data(); }
    // Video thread: puts the image just filled on show and asks the window,
    // if there is one, to paint it.
    void Present();

    // True while a window is set and seen: only then are pictures converted.
    bool Seen() const { return seen_.load(std::memory_order_relaxed); }

    // UI thread.
    void Paint(QWidget& on);
    void Attach(VideoSurface* surface);
    void SetSeen(bool seen) { seen_.store(seen, std::memory_order_relaxed); }
    void PaintDone() { pending_.store(false); }

private:
    const int width_;
    const int height_;
    const int stride_;
    std::vector<std::uint8_t> buffers_[2];
    std::atomic<bool> seen_{false};
    std::atomic<bool> pending_{false};
    // The following fields are protected by mutex_ (written by the video
    // thread, shown_ also read by it without the lock: it is its only writer).
    std::mutex mutex_;
    int shown_ = 0;
    bool hasPicture_ = false;
    VideoSurface* surface_ = nullptr;
};

}  // namespace media
