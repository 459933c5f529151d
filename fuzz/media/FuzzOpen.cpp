// Opens arbitrary bytes as a clip file and plays the first moments of what
// opens: nothing may crash, hang or leak, whatever the file holds.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "media/MediaService.h"

namespace {

const std::string& TempPath() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz-media-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(tmpl);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<media::Service> service = media::CreateAviService({.sound = false});
    {
        std::FILE* f = std::fopen(TempPath().c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::unique_ptr<media::Device> device;
    const std::uint32_t code = service->Open(TempPath(), device);
    if (code != media::kOk) {
        std::string text;
        if (!service->ErrorText(code, text) || device) std::abort();
        return 0;
    }
    device->Play();
    // A few frames' worth: decoding runs on the device's threads meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    while (std::chrono::steady_clock::now() < end && device->Position() != device->Length())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (device->Position() > device->Length()) std::abort();
    device.reset();
    return 0;
}
