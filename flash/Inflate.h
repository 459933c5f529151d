// zlib inflation with a hard limit on what it produces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flash {

struct Inflated {
    std::vector<std::uint8_t> bytes;
    bool complete = false;  // the stream ended cleanly within the limit
};

// Inflates at most `limit` bytes of the zlib stream in `src`. A damaged or
// cut stream keeps what decoded before the damage.
Inflated Inflate(const std::uint8_t* src, std::size_t size, std::size_t limit);

}  // namespace flash
