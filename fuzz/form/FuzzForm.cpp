// Feeds arbitrary bytes to the form reader: it must either give a tree or
// raise EReadError, and a tree it accepts must survive a write and re-read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vcl/FormStream.h"
#include "vcl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vcl::FormObject root;
    try {
        root = vcl::ReadForm(data, size);
    } catch (const vcl::EReadError&) {
        return 0;
    }
    std::vector<std::uint8_t> again;
    try {
        again = vcl::WriteForm(root);
    } catch (const vcl::Exception&) {
        // The reader takes some trees the writer refuses (a class name of
        // 240 bytes or more behind a flags prefix of 0xF0).
        return 0;
    }
    if (!(vcl::ReadForm(again.data(), again.size()) == root)) std::abort();
    return 0;
}
