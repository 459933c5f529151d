/*
 * Finds out how wide the window manager's frame around a Qt window is on X11. The constructor
 * takes Qt's X connection, looks up the EWMH atoms and starts listening for changes; Request asks
 * for the extents and waits a limited time; Current returns what is known at the moment. Without
 * an X connection impl_->x stays null, which the public methods test before they touch X, and
 * Current then goes by Qt's own measurement.
 */
#include "vcl/WindowFrame.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace vcl {

namespace {

// Subtracts matching edges: a frame from x = 100 to 500 around a client area from 104 to 496 gives
// 4 on the left and 4 on the right.
FrameExtents QtFrame(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), frame.right() - client.right(), client.top() - frame.top(),
            frame.bottom() - client.bottom()};
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // The 0 after the connection lets the server create a name it does not know yet, so the atom
    // can be compared with later events. A failed reply gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

// The 32-bit values of a property, or nothing when the window lacks it.
std::optional<std::vector<uint32_t>> Cardinals(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                               xcb_atom_t type) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
    std::optional<std::vector<uint32_t>> values;
    // A missing property is reported with no type and format 0, so this test catches it together
    // with a wrong type.
    if (r && r->type == type && r->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        // The length is in bytes, so 16 bytes give four values.
        values.emplace(v, v + xcb_get_property_value_length(r) / 4);
    }
    // xcb hands over replies allocated with malloc; freeing a null one does nothing.
    std::free(r);
    return values;
}

xcb_get_property_cookie_t Ask(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    // Only sends the request; Cardinals collects the reply. The limit counts 32-bit units, so at
    // most 1024 values come back.
    return xcb_get_property(c, 0, w, property, type, 0, 1024);
}

}  // namespace

// The X handles, the window and the event filter in one object, which has to be removed from the
// application before it dies. The QPointer turns null when the widget is deleted, so it is tested
// before use.
struct WindowFrame::Impl : QAbstractNativeEventFilter {
    QPointer<QWidget> window;
    std::function<void()> changed;
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t frameExtents = 0, requestFrameExtents = 0, supportingWmCheck = 0, supported = 0;

    // internalWinId does not create a native window, so this is 0 until there is one.
    xcb_window_t Client() const { return window ? static_cast<xcb_window_t>(window->internalWinId()) : 0; }

    // The window manager's check window, when one runs (EWMH: the root and
    // the check window both name it).
    xcb_window_t WindowManager() const {
        const auto onRoot = Cardinals(x, Ask(x, root, supportingWmCheck, XCB_ATOM_WINDOW), XCB_ATOM_WINDOW);
        if (!onRoot || onRoot->empty()) return 0;
        const xcb_window_t check = (*onRoot)[0];
        // The root's property can outlive the window manager that set it, so the check window has
        // to name itself too.
        const auto onCheck = Cardinals(x, Ask(x, check, supportingWmCheck, XCB_ATOM_WINDOW), XCB_ATOM_WINDOW);
        return onCheck && !onCheck->empty() && (*onCheck)[0] == check ? check : 0;
    }
    bool Supports(xcb_atom_t atom) const {
        const auto list = Cardinals(x, Ask(x, root, supported, XCB_ATOM_ATOM), XCB_ATOM_ATOM);
        if (!list) return false;
        for (uint32_t a : *list)
            if (a == atom) return true;
        return false;
    }
    std::optional<FrameExtents> Reported() const {
        const auto v = Cardinals(x, Ask(x, Client(), frameExtents, XCB_ATOM_CARDINAL), XCB_ATOM_CARDINAL);
        if (!v || v->size() != 4) return std::nullopt;
        // left, right, top, bottom
        return FrameExtents{static_cast<int>((*v)[0]), static_cast<int>((*v)[1]), static_cast<int>((*v)[2]),
                            static_cast<int>((*v)[3])};
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !window) return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client; masking it off lets both kinds through.
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        // Queued, so the callback runs from the event loop and not inside the filter. With the
        // window as its context, it is dropped if the widget is destroyed first.
        if (p->atom == frameExtents && p->window == Client() && changed)
            QMetaObject::invokeMethod(window, changed, Qt::QueuedConnection);
        // False leaves the event for Qt to handle as well.
        return false;
    }
};

WindowFrame::WindowFrame(QWidget* window, std::function<void()> changed) : impl_(std::make_unique<Impl>()) {
    impl_->window = window;
    impl_->changed = std::move(changed);
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // On a platform other than X11 the object stays usable, with x null and no filter installed.
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    if (!screen.rem) return;
    impl_->x = c;
    impl_->root = screen.data->root;
    impl_->frameExtents = Atom(c, "_NET_FRAME_EXTENTS");
    impl_->requestFrameExtents = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    impl_->supportingWmCheck = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    impl_->supported = Atom(c, "_NET_SUPPORTED");
    QCoreApplication::instance()->installNativeEventFilter(impl_.get());
}

WindowFrame::~WindowFrame() {
    // The application may be gone before this object, and then there is no filter list to leave.
    if (impl_->x && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(impl_.get());
}

void WindowFrame::Request() {
    QWidget* w = impl_->window;
    if (!w) return;
    // Makes Qt create the native window now, since the request has to name one.
    w->winId();
    Impl& d = *impl_;
    // If no window manager knows the request, no answer would come and the loop below would run
    // for its full two seconds.
    if (!d.x || !d.Client() || !d.WindowManager() || !d.Supports(d.requestFrameExtents)) return;
    if (d.Reported()) return;
    xcb_client_message_event_t ask;
    std::memset(&ask, 0, sizeof ask);
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = d.Client();
    ask.type = d.requestFrameExtents;
    // A window manager answers at once, but one still starting up may let a
    // request pass: it is asked again; one that is stuck must not keep the
    // window from coming up.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    auto nextAsk = Clock::now();
    while (Clock::now() < deadline) {
        if (Clock::now() >= nextAsk) {
            // The message goes to the root with the masks a window manager listens for, though it
            // names the client window.
            xcb_send_event(d.x, 0, d.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&ask));
            xcb_flush(d.x);
            // Counts on from the planned time, so about 20 requests at most go out in the two
            // seconds, with the property checked every 2 ms or so between them.
            nextAsk += std::chrono::milliseconds(100);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The property is read directly because the event loop does not run during this wait. When
        // time runs out the method simply returns.
        if (d.Reported()) return;
    }
}

FrameExtents WindowFrame::Current() const {
    const Impl& d = *impl_;
    if (!d.window) return {};
    if (!d.x) return QtFrame(d.window);
    // With no window manager there is nobody to draw a frame, so the extents are empty, as they
    // are before the native window exists.
    if (!d.Client() || !d.WindowManager()) return {};
    // A window manager that does not announce the property may still draw a frame, so Qt's
    // measurement is used.
    if (!d.Supports(d.frameExtents)) return QtFrame(d.window);
    // The property is supported but not yet set on this window: empty extents until a change is
    // notified.
    return d.Reported().value_or(FrameExtents{});
}

}  // namespace vcl
