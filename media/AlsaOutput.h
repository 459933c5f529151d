// The sound output on ALSA's default device: what a desktop routes to its
// sound server (PulseAudio, PipeWire) or a machine plays on its card.
#pragma once

#include "media/SoundOutput.h"

struct _snd_pcm;

namespace media {

class AlsaOutput final : public SoundOutput {
public:
    AlsaOutput() = default;
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;
    ~AlsaOutput() override;

    bool Open(unsigned rate, unsigned channels) override;
    long Write(const std::int16_t* samples, long frames) override;
    void Wait(int ms) override;
    bool Delay(long& frames) override;
    void Start() override;
    void Stop() override;

private:
    _snd_pcm* pcm_ = nullptr;
    long buffer_ = 0;  // in frames
};

}  // namespace media
