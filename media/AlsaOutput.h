// Sound output on ALSA's default device, for the device's sound thread alone.
#pragma once

#include <atomic>
#include <cstdint>

struct _snd_pcm;

namespace media {

class AlsaOutput {
public:
    AlsaOutput() = default;
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;
    ~AlsaOutput();

    // Interleaved signed 16-bit samples. False when there is no sound device
    // or it refuses the format; nothing is reported to the user then.
    bool Open(unsigned rate, unsigned channels);

    // Writes all `frames`, waiting for room in the device's buffer, and returns
    // early (false) when `stop` is raised or the device fails for good.
    bool Write(const std::int16_t* samples, long frames, const std::atomic<bool>& stop);

    // Frames written but not yet heard.
    long Delay();

    // Returns when everything written has been heard, or early on `stop`.
    void Drain(const std::atomic<bool>& stop);

    // Silences the device at once, dropping what is still buffered.
    void Stop();

private:
    _snd_pcm* pcm_ = nullptr;
    unsigned channels_ = 0;
    unsigned rate_ = 0;
};

}  // namespace media
