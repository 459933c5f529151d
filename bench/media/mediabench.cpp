// mediabench CLIP [--sound]: plays CLIP to its end through the viewer's media
// device on a real window, watching the position every 100 ms as the viewer
// does, and prints how the play went.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "media/MediaService.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mediabench CLIP [--sound]\n");
        return 2;
    }
    const bool sound = argc > 2 && std::strcmp(argv[2], "--sound") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.resize(760, 680);
    auto* panel = new QWidget(&window);  // owned by window
    panel->setGeometry(30, 26, 700, 628);
    window.show();

    auto service = media::CreateAviService({.sound = sound});
    std::unique_ptr<media::Device> device;
    const std::uint32_t code = service->Open(argv[1], device);
    if (code != media::kOk) {
        std::string text;
        service->ErrorText(code, text);
        std::fprintf(stderr, "mediabench: %s: %s\n", argv[1], text.c_str());
        return 1;
    }
    device->SetWindow(panel);

    using Clock = std::chrono::steady_clock;
    Clock::time_point started;
    const double seconds = device->Length() / 25.0;
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (device->Position() != device->Length()) return;
        const double late = std::chrono::duration<double>(Clock::now() - started).count() - seconds;
        std::printf("frames %u dropped %u end_seen_after_ms %.1f\n", device->Length(), device->DroppedFrames(),
                    late * 1000);
        std::fflush(stdout);
        watch.stop();
        device.reset();
        app.quit();
    });
    QTimer::singleShot(0, [&] {
        started = Clock::now();
        device->Play();
        watch.start();
    });
    return app.exec();
}
