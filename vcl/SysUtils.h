// Exceptions of the class library and the small text helpers every layer uses.
#pragma once

#include <stdexcept>
#include <string>

namespace vcl {

// Base of every failure that the class library reports. The message is 8-bit
// text in the system encoding (UTF-8).
class Exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    virtual ~Exception() = default;
    const std::string& Message() const { return message_; }
    void SetMessage(std::string m) { message_ = std::move(m); }
    virtual const char* ClassName() const { return "Exception"; }

private:
    std::string message_;
};

#define VCL_EXCEPTION(Name, Base)                                              \
    class Name : public Base {                                                 \
    public:                                                                    \
        using Base::Base;                                                      \
        const char* ClassName() const override { return #Name; }               \
    };

VCL_EXCEPTION(EResNotFound, Exception)
VCL_EXCEPTION(EReadError, Exception)
VCL_EXCEPTION(EOutOfResources, Exception)
VCL_EXCEPTION(EMCIDeviceError, Exception)
VCL_EXCEPTION(EOleError, Exception)
VCL_EXCEPTION(EOleSysError, EOleError)
VCL_EXCEPTION(EOleException, EOleSysError)

#undef VCL_EXCEPTION

// printf-style formatting for the library's message templates
// ("Resource %s not found", "Error reading %s%s%s: %s").
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The folder part of a path: everything before its last '/', except that the
// root keeps its '/'. A path without '/' has an empty folder.
std::string ExtractFileDir(const std::string& path);

// 8-bit system text (UTF-8) to a wide string (UTF-16) and back. Malformed
// bytes become U+FFFD; the conversion never fails.
std::u16string ToWide(const std::string& text);
std::string FromWide(const std::u16string& text);

// Appends one code point as UTF-16: a surrogate pair above U+FFFF, any other
// value (a lone surrogate included) as one unit.
void AppendUtf16(std::u16string& out, char32_t codePoint);

}  // namespace vcl
