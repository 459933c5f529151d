// Small builders for hand-written form bytes, so fixtures do not depend on
// the writer they are meant to check.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace formtest {

using Bytes = std::vector<std::uint8_t>;

// "02 fb 0a" -> {0x02, 0xfb, 0x0a}; blanks are ignored.
inline Bytes H(const std::string& hex) {
    Bytes out;
    int pending = -1;
    for (char c : hex) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c == ' ') continue;
        else throw std::invalid_argument("bad hex fixture");
        if (pending < 0) pending = d;
        else {
            out.push_back(static_cast<std::uint8_t>(pending * 16 + d));
            pending = -1;
        }
    }
    if (pending >= 0) throw std::invalid_argument("odd hex fixture");
    return out;
}

// Raw bytes of a text.
inline Bytes R(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A short string: one length byte, then the bytes.
inline Bytes SS(const std::string& s) {
    Bytes out(s.size() + 1);
    out[0] = static_cast<std::uint8_t>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) out[i + 1] = static_cast<std::uint8_t>(s[i]);
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A whole form whose root object TX "x" holds one property V with the given
// encoded value (type byte included).
inline Bytes FormWithValue(const Bytes& value) {
    return Cat({R("TPF0"), SS("TX"), SS("x"), SS("V"), value, H("00"), H("00")});
}

}  // namespace formtest
