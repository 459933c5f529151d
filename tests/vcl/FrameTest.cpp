// The window's outer rectangle on a real X server, first with no window
// manager, then under openbox: the frame it reports is asked for before the
// first mapping, followed through maximising and restoring, and left out of a
// minimised window's report. The process starts its own server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <xcb/xcb.h>

#include "vcl/Forms.h"

using namespace vcl;

namespace {

// Starts a private X server, drives a form on it and compares the rectangle the form reports with
// what the server itself says through xcb. The entry point launches Xvfb, learns its display
// number through a pipe and points Qt at it before the runtime exists. The two tests depend on
// their order: the first demands that no window manager runs, the second starts openbox and leaves
// it running. Both child process ids sit in one global, whose destructor ends them at exit. Where
// Xvfb or openbox is not installed, the process returns 0 without running a test.
pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The child inherits the parent's descriptors, among them the pipe and later Qt's
        // connection to the X server. Closing 3 to 255 keeps it from holding them open; only the
        // standard streams and keepFd stay.
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd) close(fd);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips static destructors: the child has its own
        // copy of the process ids, and running them here would end the X server.
        _exit(127);
    }
    return pid;
}

// The shell's exit status gives the answer. The name goes into the command unquoted, so it must be
// a plain program name.
bool Installed(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

struct Processes {
    // -1 stands for "not started" and is also what a failed fork returns. The destructor must skip
    // it, since kill(-1) would signal every process it may reach.
    pid_t server = -1, wm = -1;
    ~Processes() {
        // The window manager goes first, while its display still exists.
        for (pid_t p : {wm, server})
            if (p > 0) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
    }
} processes;

// The X server's own word, read apart from the library.
xcb_connection_t* X() { return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection(); }

xcb_atom_t Atom(const char* name) {
    // The 0 asks the server to create a name it does not know yet, so a missing atom is no error.
    // The reply is the caller's to free.
    auto* r = xcb_intern_atom_reply(X(), xcb_intern_atom(X(), 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
}

// Asks the server for the property of the native window. winId() creates that window if there is
// none yet, which is what lets the second test ask before Show.
std::optional<FrameExtents> Reported(QWidget* w) {
    auto* r = xcb_get_property_reply(
        X(), xcb_get_property(X(), 0, static_cast<xcb_window_t>(w->winId()), Atom("_NET_FRAME_EXTENTS"),
                              XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::optional<FrameExtents> f;
    // Four values of 32 bits make 16 bytes. An absent property comes back with format 0 and no
    // data, and the result stays empty.
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        f = FrameExtents{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    free(r);
    return f;
}

bool WindowManagerRuns() {
    auto* r = xcb_get_property_reply(
        X(), xcb_get_property(X(), 0, xcb_setup_roots_iterator(xcb_get_setup(X())).data->root,
                              Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    // One window id is 4 bytes; without the property on the root window the length is 0.
    const bool runs = r && xcb_get_property_value_length(r) == 4;
    free(r);
    return runs;
}

class Form : public TForm {
public:
    Form() : TForm(Application) {
        // Each resize is recorded as the form reports it at that moment, so the last entry shows
        // what a handler saw and not only what a later query returns.
        OnResize = [this](TObject*) { sizes.push_back({Width(), Height()}); };
    }
    struct Size {
        int w, h;
    };
    std::vector<Size> sizes;
};

// The client of a window shown at the designed outer bounds.
void ShowAtDesignedBounds(Form& form) {
    form.SetBounds(-4, 1, 1283, 988);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
}

TEST(Frame, WithoutAWindowManagerTheWindowHasNoFrame) {
    // Fails if openbox is already up, so this test has to run before the next one.
    ASSERT_FALSE(WindowManagerRuns());
    Form form;
    ShowAtDesignedBounds(form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Window()->geometry() == QRect(-4, 1, 1283, 988); }, 5000))
        << "the client takes the whole outer rectangle";
    EXPECT_EQ(form.Width(), 1283);
    EXPECT_EQ(form.Height(), 988);
}

TEST(Frame, TheWindowManagersFrameIsPartOfTheOuterRectangle) {
    // The id goes into the global at once, so openbox is ended even when an assertion leaves the
    // test early.
    processes.wm = Spawn({"openbox", "--sm-disable"});
    ASSERT_TRUE(QTest::qWaitFor(WindowManagerRuns, 10000)) << "openbox did not come up";

    Form form;
    form.SetBounds(-4, 1, 1283, 988);
    // Asked for before the first mapping: the client already leaves room.
    const std::optional<FrameExtents> asked = Reported(form.Window());
    ASSERT_TRUE(asked) << "no frame extents before the window was mapped";
    const FrameExtents f = *asked;
    EXPECT_GT(f.top, 0);
    // The client is the outer rectangle less the frame: with sides of 1, a top of 20 and a bottom
    // of 5 it would be 1281 by 963.
    EXPECT_EQ(form.Window()->geometry().size(), QSize(1283 - f.left - f.right, 988 - f.top - f.bottom));

    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
    // The window manager answers asynchronously, so the rectangle is polled for up to 5 seconds
    // while events are handled.
    auto outerIs = [&](QRect r) {
        return QTest::qWaitFor([&] { return QRect(form.Left(), form.Top(), form.Width(), form.Height()) == r; }, 5000);
    };
    EXPECT_TRUE(outerIs({-4, 1, 1283, 988})) << form.Left() << "," << form.Top() << " " << form.Width() << "x"
                                              << form.Height();

    // Maximised, the frame changes: the last report is the maximised
    // rectangle, frame and all, on the 1280x1024 screen.
    form.Window()->showMaximized();
    EXPECT_TRUE(outerIs({0, 0, 1280, 1024})) << form.Width() << "x" << form.Height();
    ASSERT_FALSE(form.sizes.empty());
    EXPECT_EQ(form.sizes.back().w, 1280);
    EXPECT_EQ(form.sizes.back().h, 1024);
    // The extents are read again, because the ones taken before the first mapping need not hold
    // for a maximised window.
    const std::optional<FrameExtents> maximised = Reported(form.Window());
    ASSERT_TRUE(maximised);
    EXPECT_EQ(form.Window()->geometry().height() + maximised->top + maximised->bottom, 1024);

    form.Window()->showNormal();
    EXPECT_TRUE(outerIs({-4, 1, 1283, 988})) << form.Width() << "x" << form.Height();
    EXPECT_EQ(form.sizes.back().w, 1283);
    EXPECT_EQ(form.sizes.back().h, 988);

    // Minimised, the report is the outer size of the normal placement.
    form.Window()->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.WindowState() == wsMinimized; }, 5000));
    // Leaves time for late geometry events, which could still change the reported size after the
    // state has.
    QTest::qWait(200);
    EXPECT_EQ(form.Width(), 1283);
    EXPECT_EQ(form.Height(), 988);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!Installed("Xvfb") || !Installed("openbox")) {
        std::fprintf(stderr, "needs Xvfb and openbox\n");
        return 0;
    }
    int fds[2];
    if (pipe(fds) != 0) return 1;
    // With -displayfd the server picks a free display and writes its number and a newline to that
    // descriptor, which therefore must survive the exec.
    processes.server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-dpi",
                              "96", "-nolisten", "tcp"},
                             fds[1]);
    // While the parent held its own write end, the read below would never see the end of the pipe
    // if the server died, and would wait for ever.
    close(fds[1]);
    std::string display;
    // Read byte by byte up to the newline: "7\n" gives "7", and DISPLAY becomes ":7".
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    close(fds[0]);
    if (display.empty()) {
        std::fprintf(stderr, "the X server did not start\n");
        return 1;
    }
    // Both variables must be set before Runtime is built, as Qt reads them when the application
    // object starts.
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    char name[] = "frame-test";
    char* args[] = {name, nullptr};
    int count = 1;
    Runtime runtime(count, args);
    return RUN_ALL_TESTS();
}
