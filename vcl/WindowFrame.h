// The frame that the window manager puts around a top-level window, as the
// window manager itself reports it: on X11 its _NET_FRAME_EXTENTS, which Qt's
// cached frame geometry follows only with a lag.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace vcl {

struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const FrameExtents&) const = default;
};

class WindowFrame {
public:
    // `changed` runs, from the event loop, whenever the window manager gives
    // the window another frame.
    WindowFrame(QWidget* window, std::function<void()> changed);
    ~WindowFrame();
    WindowFrame(const WindowFrame&) = delete;
    WindowFrame& operator=(const WindowFrame&) = delete;

    // Asks the window manager which frame the window will have, and waits a
    // moment for the answer; made before the window is first mapped, so that
    // its first placement already allows for the frame. Creates the native
    // window.
    void Request();
    // The frame now: none without a window manager; Qt's own frame where the
    // window system reports none (Wayland, the offscreen platform).
    FrameExtents Current() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vcl
