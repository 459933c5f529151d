// Fuzzes the movie reader, and the timeline and drawing of whatever it keeps.
#include "flash/Movie.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application lives as long as the process: taking it down from an
    // exit handler would run after parts of Qt are gone already.
    static int args = 1;
    static char* name[] = {(*argv)[0], nullptr};
    (void)argc;
    static auto* app = new QGuiApplication(args, name);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    flash::Movie movie;
    if (!movie.Load(data, size)) return 0;
    QImage image = movie.RenderImage(QSize(24, 24));
    for (int i = 0; i < 4; ++i) movie.Advance();
    movie.GotoFrame(0);
    image = movie.RenderImage(QSize(24, 24));
    return 0;
}
