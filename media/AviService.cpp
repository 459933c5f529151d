/*
 * Opens clips through FFmpeg and reports failures as codes: a file is probed by OpenInput first,
 * and only a good result is moved into a new AviDevice together with the factory for its sound
 * output. The constructor settles that factory once, so each device opened by one service gets the
 * same output_. Callers share the service from DefaultService or make their own with
 * CreateAviService.
 */
#include <mutex>

#include "media/AlsaOutput.h"
#include "media/AviDevice.h"
#include "media/MediaService.h"

namespace media {

namespace {

class AviService final : public Service {
public:
    explicit AviService(const AviOptions& options) {
        // A factory in the options wins over ALSA. With sound off neither branch runs, so a
        // factory given along with it is ignored and output_ stays empty.
        if (options.sound && options.output)
            output_ = options.output;
        else if (options.sound)
            output_ = [] { return std::make_unique<AlsaOutput>(); };
        // The library's own diagnostics mean nothing to a viewer's user: every
        // failure that matters comes back as an error code.
        static std::once_flag quiet;
        std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    }

    std::uint32_t Open(const std::string& fileName, std::unique_ptr<Device>& device) override {
        // A device handed in is closed first, also when the new open fails.
        device.reset();
        Input input;
        const std::uint32_t code = OpenInput(fileName, input);
        if (code != kOk) return code;
        device = std::make_unique<AviDevice>(fileName, std::move(input), output_);
        return kOk;
    }

    bool ErrorText(std::uint32_t code, std::string& text) const override {
        switch (code) {
            case kOk: text = "The command completed"; return true;
            case kFileNotFound: text = "The media file cannot be found"; return true;
            case kFileNotReadable: text = "The media file exists but cannot be read"; return true;
            case kNotMediaFile: text = "The file is not an AVI clip or it is damaged"; return true;
            case kNoDecoder: text = "The clip is compressed in a format that no installed decoder plays"; return true;
            case kNoStreams: text = "The file holds neither pictures nor sound"; return true;
            case kDeviceNotOpen: text = "No media file is open"; return true;
            case kCannotWindow: text = "The picture cannot be shown in the given window"; return true;
            case kPlayFailed: text = "The clip cannot be played from its start"; return true;
            case kBadVideo: text = "The clip has a picture size or frame rate that cannot be played"; return true;
            // An unknown code leaves `text` as it was, so the caller must look at the result
            // before using it.
            default: return false;
        }
    }

private:
    // Empty when the sound is off.
    SoundOutputFactory output_;
};

}  // namespace

std::unique_ptr<Service> CreateAviService(const AviOptions& options) {
    return std::make_unique<AviService>(options);
}

Service& DefaultService() {
    // Built on the first call, with the sound on and ALSA as output, then shared by later callers;
    // the language runs this initialisation once even when threads race to it.
    static AviService service{AviOptions{}};
    return service;
}

}  // namespace media
