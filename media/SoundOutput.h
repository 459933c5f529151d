// Where the AVI device's sound goes: a small output interface with one backend
// a file (AlsaOutput: ALSA's default device). The device's sound thread is the
// only caller, one call at a time, from Open to Stop; the output needs no lock
// of its own and never calls back.
//
// The device reads the picture's clock from it: what has been heard is what
// was written less Delay(). So an output must never report less delay than it
// has (the picture would run ahead of the sound); when it cannot tell, it
// says so and the device keeps the last good reading.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace media {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Prepares to play interleaved signed 16-bit samples. False when there is
    // no sound device or it refuses the format; nothing is told to the user,
    // the picture then runs on the system clock.
    virtual bool Open(unsigned rate, unsigned channels) = 0;

    // Takes as many of `frames` (a frame: one sample a channel) as there is
    // room for now, without waiting, and returns how many: 0 while the buffer
    // is full. A negative result: the output has failed for good and takes
    // nothing more. A passing fault (an underrun) is mended inside.
    virtual long Write(const std::int16_t* samples, long frames) = 0;

    // Waits until there is room for more, at most `ms` milliseconds.
    virtual void Wait(int ms) = 0;

    // Frames taken but not heard yet, into `frames`. False when the output
    // cannot tell just now; `frames` is then left alone.
    virtual bool Delay(long& frames) = 0;

    // Plays what has been taken even when it is less than the output waits
    // for before it begins (the end of the sound, or a clip shorter than the
    // buffer).
    virtual void Start() = 0;

    // Silences the output at once, dropping what is still buffered, and lets
    // the device go. Nothing else is called after it.
    virtual void Stop() = 0;
};

// Makes the output for one play; the AVI device calls it on its sound thread.
using SoundOutputFactory = std::function<std::unique_ptr<SoundOutput>()>;

}  // namespace media
