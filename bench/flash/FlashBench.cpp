// CPU cost of the movie box: a plain window with the box, as the viewer has
// it, for a while with the demo movie playing and for as long with no movie.
//   flash_bench [seconds] [movie.swf]
// Prints the process's CPU time over each phase and the movie's share of one
// core. Run it on a real display (or Xvfb); see README.md.
#include "flash/FlashControl.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Shows a 1280x1000 window holding the box at its place in the viewer, lets
// it settle, then measures `seconds` of it.
double Measure(const std::u16string& movie, double seconds) {
    QWidget window;
    window.resize(1280, 1000);
    flash::Control control;
    control.LoadDefaults();
    control.SetMovie(movie);
    window.show();
    QWidget* box = control.Activate(&window);
    box->setGeometry(992, 176, 193, 193);
    box->show();
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    double start = CpuSeconds();
    QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, &QApplication::quit);
    QApplication::exec();
    return CpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (seconds <= 0) seconds = 10.0;
    std::string path = argc > 2 ? argv[2] : QCoreApplication::applicationDirPath().toStdString() + "/../../bin/main.swf";
    std::u16string movie = QString::fromStdString(path).toStdU16String();
    double without = Measure(u"/nonexistent/main.swf", seconds);
    double with = Measure(movie, seconds);
    std::printf("platform    %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("movie       %s\n", path.c_str());
    std::printf("no movie    %.3f s CPU in %.0f s  (%.2f %% of one core)\n", without, seconds, 100 * without / seconds);
    std::printf("demo movie  %.3f s CPU in %.0f s  (%.2f %% of one core)\n", with, seconds, 100 * with / seconds);
    std::printf("the movie   %.2f %% of one core (goal: under 1 %%)\n", 100 * (with - without) / seconds);
    return 0;
}
