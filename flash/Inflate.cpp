/*
 * Decodes a zlib stream into a buffer that starts at 64 KiB and doubles as it fills, up to the
 * caller's limit. A stream that breaks off, is damaged or would pass the limit keeps the bytes
 * made so far, with `complete` left false.
 */
#include "flash/Inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace flash {

Inflated Inflate(const std::uint8_t* src, std::size_t size, std::size_t limit) {
    Inflated out;
    if (!src || size == 0 || limit == 0) return out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return out;
    // Grow in steps so that a stream declaring much but holding little costs
    // little.
    constexpr std::size_t kStep = 64 * 1024;
    constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();
    std::size_t produced = 0;
    std::size_t consumed = 0;
    int rc = Z_OK;
    while (produced < limit) {
        if (out.bytes.size() == produced) {
            std::size_t grow = std::max(kStep, out.bytes.size());
            // With a large limit the sizes go 64 KiB, 128 KiB, 256 KiB; the last step is cut to
            // the limit.
            out.bytes.resize(std::min(limit, out.bytes.size() + grow));
        }
        std::size_t inChunk = std::min(size - consumed, kMaxChunk);
        std::size_t outChunk = std::min(out.bytes.size() - produced, kMaxChunk);
        zs.next_in = const_cast<Bytef*>(src + consumed);
        zs.avail_in = static_cast<uInt>(inChunk);
        zs.next_out = out.bytes.data() + produced;
        zs.avail_out = static_cast<uInt>(outChunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        consumed += inChunk - zs.avail_in;
        produced += outChunk - zs.avail_out;
        if (rc == Z_STREAM_END) {
            out.complete = true;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        // No progress possible: input used up (a cut stream) or a stall.
        if (rc == Z_BUF_ERROR && (consumed >= size || zs.avail_out != 0)) break;
        // Room left over with all input used means zlib holds nothing more to give. A full buffer
        // goes round again instead, since zlib may still hold output.
        if (consumed >= size && zs.avail_out != 0) break;
    }
    inflateEnd(&zs);
    out.bytes.resize(produced);
    return out;
}

}  // namespace flash
