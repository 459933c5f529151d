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
// or seek; the UI thread only starts and stops runs and reads atomics.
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
    void StartRun();
    void StopRun();
    bool Rewind();

    void ReadLoop();
    void VideoLoop();
    void ClockLoop();
    void SoundLoop();

    // Waits until the clock reaches `seconds`; false when the run is stopped.
    bool WaitFor(double seconds);
    void Convert(const AVFrame& frame);
    void Finish();

    static int Interrupted(void* self);

    const std::string fileName_;
    Input input_;
    const SoundOutputFactory output_;
    double frameSeconds_ = 0;

    std::atomic<std::uint32_t> position_{0};
    std::atomic<std::uint32_t> length_{0};
    std::atomic<std::uint32_t> dropped_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    // Set when the sound device is missing or fails: the reader stops
    // queueing sound and the clock runs on by itself.
    std::atomic<bool> soundGone_{false};

    Clock clock_;
    PacketQueue videoPackets_;
    PacketQueue soundPackets_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;

    std::shared_ptr<FrameStore> store_;
    QPointer<VideoSurface> surface_;
    ff::Sws sws_;

    std::thread reader_;
    std::thread video_;
    std::thread soundThread_;
};

}  // namespace media
