// Opens arbitrary bytes as a clip file and plays the first moments of what
// opens: nothing may crash, hang or leak, whatever the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "media/MediaService.h"

namespace {

// The input as a file the device opens by name: a file in memory that goes
// with the process, so no run leaves one behind, not even one that crashes.
struct MemoryFile {
    int fd = memfd_create("fuzz-media", MFD_CLOEXEC);
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    bool Hold(const std::uint8_t* data, std::size_t size) const {
        if (fd < 0 || ftruncate(fd, 0) != 0) return false;
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<media::Service> service = media::CreateAviService({.sound = false});
    static const MemoryFile file;
    if (!file.Hold(data, size)) std::abort();
    std::unique_ptr<media::Device> device;
    const std::uint32_t code = service->Open(file.path, device);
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
