// Bounded little-endian byte and bit reader for movie data. A read past the
// end never touches memory outside the range: it yields zero and marks the
// reader failed, so a record parser reads on and checks Ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace flash {

class BitReader {
public:
    BitReader() = default;
    BitReader(const std::uint8_t* data, std::size_t size) : p_(data), n_(data ? size : 0) {}

    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }
    std::size_t Remaining() const { return n_ - pos_; }
    std::size_t Position() const { return pos_; }
    bool AtEnd() const { return pos_ >= n_; }
    const std::uint8_t* Here() const { return p_ + pos_; }

    std::uint8_t U8() {
        Align();
        if (pos_ >= n_) { ok_ = false; return 0; }
        return p_[pos_++];
    }
    std::uint16_t U16() {
        std::uint16_t lo = U8();
        return static_cast<std::uint16_t>(lo | (U8() << 8));
    }
    std::uint32_t U32() {
        std::uint32_t lo = U16();
        return lo | (static_cast<std::uint32_t>(U16()) << 16);
    }

    // A reader over the next `size` bytes, which this one skips. When fewer
    // remain, both readers fail and the sub-reader is empty.
    BitReader Sub(std::size_t size) {
        Align();
        if (size > Remaining()) {
            ok_ = false;
            pos_ = n_;
            BitReader r;
            r.ok_ = false;
            return r;
        }
        BitReader r(p_ + pos_, size);
        pos_ += size;
        return r;
    }
    // The rest as a reader of its own; this one ends up at its end.
    BitReader Rest() { return Sub(Remaining()); }
    void Skip(std::size_t size) { (void)Sub(size); }

    // Text up to its terminating zero; a missing terminator fails the read.
    std::string CString() {
        Align();
        std::string s;
        while (pos_ < n_) {
            char c = static_cast<char>(p_[pos_++]);
            if (c == 0) return s;
            s.push_back(c);
        }
        ok_ = false;
        return s;
    }

    // Bit fields, most significant bit first, as the movie format packs them.
    void Align() { bitsLeft_ = 0; }
    std::uint32_t UB(int count) {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            if (bitsLeft_ == 0) {
                if (pos_ >= n_) { ok_ = false; return 0; }
                cur_ = p_[pos_++];
                bitsLeft_ = 8;
            }
            --bitsLeft_;
            v = (v << 1) | ((cur_ >> bitsLeft_) & 1u);
        }
        return v;
    }
    std::int32_t SB(int count) {
        if (count <= 0) return 0;
        std::uint32_t v = UB(count);
        if (count < 32 && (v & (1u << (count - 1)))) v |= ~((1u << count) - 1u);
        return static_cast<std::int32_t>(v);
    }
    // 16.16 fixed point.
    double FB(int count) { return SB(count) / 65536.0; }

private:
    const std::uint8_t* p_ = nullptr;
    std::size_t n_ = 0;
    std::size_t pos_ = 0;
    std::uint8_t cur_ = 0;
    int bitsLeft_ = 0;
    bool ok_ = true;
};

}  // namespace flash
