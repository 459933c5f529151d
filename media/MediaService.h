// The media service that TMediaPlayer drives: devices opened by file name,
// each playing one file. This is the whole contract between the class library
// and the media layer; the AVI device on FFmpeg is one implementation of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/SoundOutput.h"

class QWidget;

namespace media {

// Result codes of every device command. 0 is success; every failure to open
// has its own code, and ErrorText() gives each one its own text.
enum ErrorCode : std::uint32_t {
    kOk = 0,
    kFileNotFound = 275,       // no such file
    kFileNotReadable = 276,    // exists but cannot be read
    kNotMediaFile = 277,       // not a container the service understands
    kNoDecoder = 278,          // a stream without a decoder
    kNoStreams = 279,          // neither video nor sound
    kDeviceNotOpen = 280,      // a command to a device that is closed
    kCannotWindow = 281,       // the device cannot draw in the given window
    kPlayFailed = 282,         // playback could not be started
    kBadVideo = 283,           // a picture size or frame rate out of bounds
};

// A position that is no frame number: what a status query yields when it has
// nothing to report. It equals no length a clip can have.
constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;

// One open file. Destroying the device closes it: picture and sound stop at
// once and the destructor returns only when the device's threads are gone.
class Device {
public:
    virtual ~Device() = default;

    virtual bool HasVideo() const = 0;
    // The window to draw the picture in, at the clip's natural size from its
    // top-left corner. Called on the UI thread; the window outlives the device
    // or is handed over anew (nullptr: draw nowhere).
    virtual std::uint32_t SetWindow(QWidget* window) = 0;
    // Starts playing from the current position to the end; returns at once.
    virtual std::uint32_t Play() = 0;
    // Seeks to the first frame and waits until the seek is done.
    virtual std::uint32_t SeekToStart() = 0;
    // Positions in frames: while playing, the index of the frame last
    // presented; once play reaches the end, the length. Never blocks on
    // decoding.
    virtual std::uint32_t Position() const = 0;
    // The frame count of the video stream (of the sound, in frames of its own
    // time base, when there is no video).
    virtual std::uint32_t Length() const = 0;
    // Frames that came too late to be drawn since the last play began.
    virtual std::uint32_t DroppedFrames() const { return 0; }
};

class Service {
public:
    virtual ~Service() = default;
    // Opens `fileName` (8-bit system text), waiting until the file is open or
    // refused. On success returns kOk and sets `device`; otherwise returns the
    // failure's code and leaves `device` empty.
    virtual std::uint32_t Open(const std::string& fileName, std::unique_ptr<Device>& device) = 0;
    // The text for a code; false when the service has none for it.
    virtual bool ErrorText(std::uint32_t code, std::string& text) const = 0;
};

// The service of the running program: the AVI device.
Service& DefaultService();

struct AviOptions {
    // Off: the sound is never sent to a sound device and the system clock
    // drives the picture, as on a machine without one.
    bool sound = true;
    // Where the sound goes when it is on; empty: ALSA's default device.
    SoundOutputFactory output{};
};

// A separate AVI service with its own options.
std::unique_ptr<Service> CreateAviService(const AviOptions& options = {});

}  // namespace media
