// Feeds arbitrary bytes to the GIF picture class: it must either decode them
// or refuse them with EReadError, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "gif/GIFImage.h"
#include "vcl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gif::TGIFImage picture;
    try {
        picture.ReadData(data, size);
    } catch (const vcl::EReadError&) {
        return 0;
    }
    // The see-through copy is built from the decoded canvas and its mask.
    picture.SetTransparent(true);
    return 0;
}
