// The media player: opens one file at a time through the media service and
// plays it on the window of its Display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vcl/Controls.h"

namespace media {
class Device;
class Service;
}  // namespace media

namespace vcl {

enum TMPDeviceTypes { dtAutoSelect, dtAVIVideo, dtCDAudio, dtDAT, dtDigitalVideo, dtMMMovie, dtOther,
                      dtOverlay, dtScanner, dtSequencer, dtVCR, dtVideodisc, dtWaveAudio };

class TMediaPlayer : public TWinControl {
public:
    explicit TMediaPlayer(TComponent* AOwner);
    ~TMediaPlayer() override;
    const char* ClassName() const override { return "TMediaPlayer"; }

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& value) { fileName_ = value; }
    TWinControl* Display() const { return display_; }
    void SetDisplay(TWinControl* value) { display_ = value; }
    bool AutoRewind() const { return autoRewind_; }
    bool AutoOpen() const { return autoOpen_; }
    TMPDeviceTypes DeviceType() const { return deviceType_; }

    // Closes the open device (waiting), then opens FileName. Raises
    // EMCIDeviceError with the service's text when the open fails.
    void Open();
    // Plays from the position to the end without waiting; rewinds first when
    // the position is at the end.
    void Play();
    void Close();
    // The device's position; with no device open, a value that is no frame
    // number (it equals no position a clip can reach).
    std::uint32_t Position() const;
    std::uint32_t Length() const;
    bool DeviceOpen() const { return device_ != nullptr; }
    std::uint32_t Error() const { return error_; }

    // The media service that players use; tests put their own in its place
    // (nullptr: the product's).
    static void SetMediaService(media::Service* service);
    static media::Service& MediaService();

    bool ReadProperty(const std::string& name, const FormValue& value, TReader& reader) override;

private:
    std::string fileName_;
    TWinControl* display_ = nullptr;
    bool autoRewind_ = true;
    bool autoOpen_ = false;
    bool shareable_ = false;
    TMPDeviceTypes deviceType_ = dtAutoSelect;
    std::unique_ptr<media::Device> device_;
    mutable std::uint32_t error_ = 0;
};

}  // namespace vcl
