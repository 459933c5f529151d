#include "media/AlsaOutput.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace media {

namespace {

// ALSA writes its own diagnostics to stderr when a machine has no sound card;
// the device then plays silently, so they are of no use to the user.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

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
    if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1,
                           200000) < 0) {
        Stop();
        return false;
    }
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if (snd_pcm_get_params(pcm_, &buffer, &period) < 0) buffer = 0;
    buffer_ = static_cast<long>(buffer);
    return true;
}

long AlsaOutput::Write(const std::int16_t* samples, long frames) {
    if (!pcm_) return -1;
    for (;;) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, static_cast<snd_pcm_uframes_t>(frames));
        if (n >= 0) return static_cast<long>(n);
        if (n == -EAGAIN) return 0;
        // An underrun or a suspend: recover once, give up on anything else.
        const int r = snd_pcm_recover(pcm_, static_cast<int>(n), 1);
        if (r == -EAGAIN) return 0;  // a suspended device still waking
        if (r < 0) return -1;
    }
}

void AlsaOutput::Wait(int ms) {
    if (pcm_) snd_pcm_wait(pcm_, ms);
}

bool AlsaOutput::Delay(long& frames) {
    if (!pcm_) return false;
    // After an underrun everything written has been played, whatever the
    // delay says: a sound server's plugin goes on reporting what it held.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_XRUN) {
        frames = 0;
        return true;
    }
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) == 0 && delay >= 0) {
        // A sound server's plugin guesses its delay from the time that has
        // passed, and while the server wakes its sink it calls everything
        // heard that it still holds. What waits in the buffer (its size less
        // the room in it) has not been heard, whatever the guess.
        const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
        if (room >= 0 && room < buffer_) delay = std::max<snd_pcm_sframes_t>(delay, buffer_ - room);
        frames = static_cast<long>(delay);
        return true;
    }
    return false;
}

void AlsaOutput::Start() {
    if (pcm_ && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
}

void AlsaOutput::Stop() {
    if (!pcm_) return;
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
}

}  // namespace media
