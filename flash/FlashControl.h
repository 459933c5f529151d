// The movie control that the class library hosts behind TShockwaveFlash: its
// persisted state (ControlData), its movie, and the box it plays in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace flash {

// The control's persisted state: 200 bytes, little-endian.
//   0..3   magic "OVFC"
//   4..5   format version (1)
//   6      playing (0 or 1): the movie plays from the start
//   7      loop (0 or 1): at the last frame the timeline starts over
//   8      quality (0 low, 1 high: anti-aliased)
//   9      scale mode (0 show all: whole stage, aspect kept, centred)
//   10..13 background: 0xFFFFFFFF for the movie's own, else 0x00RRGGBB
//   14..199 zero
struct ControlData {
    static constexpr std::size_t kSize = 200;
    bool playing = true;
    bool loop = true;
    std::uint8_t quality = 1;
    std::uint8_t scale = 0;
    std::uint32_t background = 0xFFFFFFFFu;

    // nullopt when the block is not a state of this control (wrong size,
    // magic, version or field values).
    static std::optional<ControlData> Parse(const std::uint8_t* data, std::size_t size);
    std::array<std::uint8_t, kSize> Serialize() const;
};

// One instance of the control, created and used on the UI thread. Its box
// draws each frame on a thread of Qt's pool while the UI thread waits.
class Control {
public:
    Control();
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Brings the control up from its persisted state. On failure returns
    // false and sets `error` to the control's description of it.
    bool Load(const std::uint8_t* data, std::size_t size, std::string& error);
    // Starts from the defaults (no stored state).
    void LoadDefaults();

    // The movie to show: a path in UTF-16, read at once. A missing or
    // unreadable file is no error, nor is a name that is no regular file (a
    // folder, FIFO, socket or device), which is never waited on: the box then
    // shows the background alone.
    void SetMovie(const std::u16string& path);
    const std::u16string& Movie() const;

    // Creates the control's window inside `parent` and starts playing there.
    // Returns nullptr when the control cannot be activated. The window is the
    // control's to free: it goes with the control, or earlier with `parent`.
    QWidget* Activate(QWidget* parent);
    QWidget* Window() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace flash
