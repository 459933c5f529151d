// mediabench CLIP [--sound] [--times]: plays CLIP to its end through the
// viewer's media device on a real window, watching the position every 100 ms
// as the viewer does, and prints how the play went.
//
// With --times a second thread reads the position every millisecond to time
// each frame (it costs CPU time of its own, so the CPU row runs without it):
// how long the first frame stayed up after the play (the wait for the sound
// to be heard), the longest any later frame stayed up, and how long after the
// last frame's time ran out the 100 ms watch saw the end position.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/MediaService.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// When each position was first read, the 1 ms poll's view of the play.
class FrameTimes {
public:
    void Start(const media::Device& device, Clock::time_point played) {
        played_ = played;
        poll_ = std::thread([this, &device] {
            std::uint32_t last = device.Position();
            while (!done_.load()) {
                const std::uint32_t now = device.Position();
                if (now != last) {
                    std::lock_guard lock(mutex_);
                    seen_.push_back({now, Clock::now()});
                    last = now;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void Stop() {
        done_.store(true);
        if (poll_.joinable()) poll_.join();
    }

    // Prints the first frame's time up, the longest later hold, how many
    // positions went by, and the end delay against `endSeen`.
    void Report(std::uint32_t length, double frameMs, Clock::time_point endSeen) {
        std::lock_guard lock(mutex_);
        double firstUp = -1, longest = 0, endDelay = -1;
        std::uint32_t longestAt = 0;
        int long_ = 0;  // holds of more than one and a half frames
        Clock::time_point lastFrame{};
        // Frame 0 is up before the play; the poll sees only the changes.
        std::size_t distinct = 1;
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            const auto [position, at] = seen_[i];
            if (position >= length) break;
            ++distinct;
            if (firstUp < 0) firstUp = Ms(at - played_);
            if (i + 1 < seen_.size() && seen_[i + 1].position < length) {
                const double held = Ms(seen_[i + 1].at - at);
                if (held > longest) longest = held, longestAt = position;
                if (held > 1.5 * frameMs) ++long_;
            }
            lastFrame = at;
        }
        if (distinct > 0) endDelay = Ms(endSeen - lastFrame) - frameMs;
        std::printf(" first_frame_up_ms %.1f longest_hold_ms %.1f at_frame %u long_holds %d frames_seen %zu"
                    " end_delay_ms %.1f",
                    firstUp, longest, longestAt, long_, distinct, endDelay);
    }

private:
    struct Seen {
        std::uint32_t position;
        Clock::time_point at;
    };
    Clock::time_point played_;
    std::atomic<bool> done_{false};
    std::thread poll_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mediabench CLIP [--sound] [--times]\n");
        return 2;
    }
    bool sound = false;
    bool times = false;
    for (int i = 2; i < argc; ++i) {
        sound = sound || std::strcmp(argv[i], "--sound") == 0;
        times = times || std::strcmp(argv[i], "--times") == 0;
    }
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

    Clock::time_point started;
    const double seconds = device->Length() / 25.0;
    FrameTimes frames;
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (device->Position() != device->Length()) return;
        const auto seen = Clock::now();
        const double late = std::chrono::duration<double>(seen - started).count() - seconds;
        frames.Stop();
        std::printf("frames %u dropped %u end_seen_after_ms %.1f", device->Length(), device->DroppedFrames(),
                    late * 1000);
        if (times) frames.Report(device->Length(), 1000.0 / 25, seen);
        std::printf("\n");
        std::fflush(stdout);
        watch.stop();
        device.reset();
        app.quit();
    });
    QTimer::singleShot(0, [&] {
        started = Clock::now();
        device->Play();
        if (times) frames.Start(*device, started);
        watch.start();
    });
    const int status = app.exec();
    frames.Stop();
    return status;
}
