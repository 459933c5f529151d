// The AVI device: one open file, played by three threads of its own.
//
//   reader  takes packets from the file into one bounded queue per stream;
//   video   decodes, converts each picture once into the frame store, waits
//           for the picture's time on the clock and presents it, publishing
//           its index as the position (without video: follows the clock and
//           publishes the position in the sound's own units);
//   sound   decodes and plays the sound on its output (ALSA) and tells the
//           clock what the output has played: the picture follows the sound
//           as heard.
//
// The threads live for one run, from Play to the end of the clip or a close
// or seek; the UI thread only starts and stops runs and reads atomics. Beside
// each member below: the thread that owns it or what guards it.
#pragma once

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/Clock.h"
#include "media/Ffmpeg.h"
#include "media/MediaService.h"
#include "media/PacketQueue.h"
#include "media/SoundOutput.h"

namespace media {

class FrameStore;
class VideoSurface;

// What opening a file gives: the demuxer, the decoders ready to go, and the
// facts of the streams the device needs.
struct Input {
    ff::Format format;
    int videoIndex = -1;
    int audioIndex = -1;
    ff::Codec video;
    ff::Codec audio;
    AVRational videoBase{0, 1};
    AVRational frameRate{0, 1};
    std::int64_t videoStart = 0;
    int width = 0;
    int height = 0;
    AVRational audioBase{0, 1};
    // In frames of the video, or in units of the sound's time base without video.
    std::uint32_t length = 0;
};

// Opens `fileName` as an AVI file; kOk or the failure's own code.
std::uint32_t OpenInput(const std::string& fileName, Input& input);

class AviDevice final : public Device {
public:
    // Without an `output` factory the clip plays without its sound.
    AviDevice(std::string fileName, Input input, SoundOutputFactory output);
    ~AviDevice() override;

    bool HasVideo() const override { return input_.videoIndex >= 0; }
    std::uint32_t SetWindow(QWidget* window) override;
    std::uint32_t Play() override;
    std::uint32_t SeekToStart() override;
    std::uint32_t Position() const override { return position_.load(); }
    std::uint32_t Length() const override { return length_.load(); }
    std::uint32_t DroppedFrames() const override { return dropped_.load(); }

private:
    // Where a run stands. Only the UI thread starts and stops runs; the run's
    // own threads only ever move it from Playing to Ended.
    enum class RunState {
        Idle,     // no run yet
        Playing,  // the run's threads are at work
        Ended,    // the picture has reached the end; the threads wind down
        Stopped,  // a stop was asked for: every thread of the run leaves, and
                  // FFmpeg's reading is interrupted until the next run
    };

    void StartRun();
    void StopRun();
    bool Rewind();
    bool Stopping() const { return state_.load() == RunState::Stopped; }
    // The clip's unit of position in seconds: a frame, or without video a
    // unit of the sound's time base.
    double UnitSeconds() const;

    void ReadLoop();
    void VideoLoop();
    void ClockLoop();
    void SoundLoop();

    // Shows the picture of frame `index` at its time on the clock; false when
    // the run is stopped.
    bool Show(const AVFrame& frame, std::int64_t index, std::uint32_t length);
    // Waits until the clock reaches `seconds`; false when the run is stopped.
    bool WaitFor(double seconds);
    void Convert(const AVFrame& frame);
    // Waits for the end of the clip on the clock and stands the position there.
    void Finish();

    static int Interrupted(void* self);

    const std::string fileName_;
    // Changed by the UI thread only between runs (Rewind). During a run the
    // reader thread owns the demuxer, the video thread the picture decoder and
    // the sound thread the sound decoder; the rest is only read.
    Input input_;
    const SoundOutputFactory output_;
    double frameSeconds_ = 0;  // fixed at open

    // Read by the UI thread without a lock; written by the video thread (or
    // the clock loop) during a run and by the UI thread between runs.
    std::atomic<std::uint32_t> position_{0};
    std::atomic<std::uint32_t> length_{0};
    std::atomic<std::uint32_t> dropped_{0};
    // Read by every thread of the run and by FFmpeg's interrupt callback.
    // Stopped is stored under wakeMutex_, so a thread asleep in WaitFor
    // cannot miss it.
    std::atomic<RunState> state_{RunState::Idle};

    // Shared by the threads of a run; each keeps its own lock.
    Clock clock_;                // the sound thread tells it, every thread reads it
    PacketQueue videoPackets_;   // reader to video thread
    PacketQueue soundPackets_;   // reader to sound thread; aborted while no sound plays
    std::mutex wakeMutex_;       // guards no data: orders the stop against WaitFor's sleep
    std::condition_variable wake_;

    std::shared_ptr<FrameStore> store_;  // video thread fills it, UI thread paints it; locks itself
    QPointer<VideoSurface> surface_;     // UI thread
    ff::Sws sws_;                        // video thread

    // UI thread: started by StartRun, joined by StopRun.
    std::thread reader_;
    std::thread video_;
    std::thread soundThread_;
};

}  // namespace media
