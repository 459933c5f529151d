#include "media/AlsaOutput.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

namespace media {

namespace {

// ALSA writes its own diagnostics to stderr when a machine has no sound card;
// the device then plays silently, so they are of no use to the user.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// How long one wait for room in the device's buffer may last before the
// stop request is looked at again: the bound on how late a close silences.
constexpr int kWaitMs = 20;

}  // namespace

AlsaOutput::~AlsaOutput() { Stop(); }

bool AlsaOutput::Open(unsigned rate, unsigned channels) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsa); });
    if (rate == 0 || channels == 0) return false;
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        pcm_ = nullptr;
        return false;
    }
    // A buffer of a fifth of a second: short enough that the picture follows
    // the sound closely, long enough to ride out a busy moment of the system.
    if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate,
                           1, 200000) < 0) {
        Stop();
        return false;
    }
    channels_ = channels;
    rate_ = rate;
    return true;
}

bool AlsaOutput::Write(const std::int16_t* samples, long frames, const std::atomic<bool>& stop) {
    if (!pcm_) return false;
    while (frames > 0) {
        if (stop.load()) return false;
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, static_cast<snd_pcm_uframes_t>(frames));
        if (n == -EAGAIN) {
            snd_pcm_wait(pcm_, kWaitMs);
            continue;
        }
        if (n < 0) {
            // An underrun or a suspend: recover once, give up on anything else.
            if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
            continue;
        }
        samples += n * channels_;
        frames -= n;
    }
    return true;
}

long AlsaOutput::Delay() {
    if (!pcm_) return 0;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return 0;
    return delay;
}

void AlsaOutput::Drain(const std::atomic<bool>& stop) {
    if (!pcm_) return;
    // snd_pcm_drain would block without regard to a close; wait in steps.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // A clip shorter than the buffer never reached the start threshold.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
    while (!stop.load() && std::chrono::steady_clock::now() < limit) {
        if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING || Delay() <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void AlsaOutput::Stop() {
    if (!pcm_) return;
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
}

}  // namespace media
