// The binary form format ("TPF0"): a tree of objects, each with a class name,
// a name, typed property values and children. Reading never trusts the bytes:
// every length is checked against what is left, and malformed input raises
// EReadError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

enum class ValueType : std::uint8_t {
    Null = 0,
    List = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Extended = 5,
    String = 6,
    Ident = 7,
    False = 8,
    True = 9,
    Binary = 10,
    Set = 11,
    LString = 12,
    Nil = 13,
    Collection = 14,
    Single = 15,
    Currency = 16,
    Date = 17,
    WString = 18,
    Int64 = 19,
    UTF8String = 20,
};

struct FormProperty;

struct FormValue {
    ValueType type = ValueType::Null;
    std::int64_t integer = 0;        // Int8/Int16/Int32/Int64, Currency (scaled by 10000)
    double real = 0;                 // Extended, Single, Date
    std::string text;                // String, LString, Ident, UTF8String (UTF-8)
    std::u16string wide;             // WString
    std::vector<std::uint8_t> bytes; // Binary
    std::vector<std::string> set;    // Set: element identifiers
    std::vector<FormValue> list;     // List
    // Collection: each item is a list of properties.
    std::vector<std::vector<FormProperty>> items;

    bool IsInteger() const {
        return type == ValueType::Int8 || type == ValueType::Int16 || type == ValueType::Int32 ||
               type == ValueType::Int64;
    }
    bool IsBoolean() const { return type == ValueType::False || type == ValueType::True; }
    bool IsString() const {
        return type == ValueType::String || type == ValueType::LString || type == ValueType::UTF8String ||
               type == ValueType::WString;
    }
};

struct FormProperty {
    std::string name;  // dotted for nested properties: "Font.Height", "Picture.Data"
    FormValue value;
};

struct FormObject {
    // Filer flags of the object header (inherited, child position, inline);
    // 0 for a plain object.
    std::uint8_t flags = 0;
    int position = -1;  // child position when flag 2 is set
    std::string className;
    std::string name;
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
};

// Parses a whole binary form ("TPF0" signature, one root object, nothing
// after it). Throws EReadError on any malformed, truncated or trailing input.
// Objects, lists, sets and collections nest at most kMaxFormDepth levels.
// The order value that may precede a collection item is read and dropped:
// no class of ours gives it a meaning.
FormObject ReadForm(const std::uint8_t* data, std::size_t size);

// Writes the tree in the binary form format, integers in the smallest type
// that holds them. 8-bit text (String, LString, UTF8String) is written by one
// rule, whatever type the value carries: pure ASCII as String up to 255 bytes
// and LString beyond; any byte above 0x7F makes it UTF8String, so the bytes
// are marked as the UTF-8 they are. Each collection item is written as a
// List marker, its properties, and a terminating empty name. Throws
// vcl::Exception when a name does not fit a short string (over 255 bytes, or
// an empty class name, or a class name that would read as a flags prefix).
std::vector<std::uint8_t> WriteForm(const FormObject& root);

inline constexpr int kMaxFormDepth = 64;

// Equality of what a form means, not of how it was spelled in bytes: all
// integer types compare by value, the three 8-bit text types by their text,
// NaN equals NaN, and the child position counts only when flag 2 is set.
// ReadForm(WriteForm(x)) == x holds for every tree that WriteForm accepts,
// once each Single value is one that a float holds.
bool operator==(const FormValue& a, const FormValue& b);
bool operator==(const FormProperty& a, const FormProperty& b);
bool operator==(const FormObject& a, const FormObject& b);

}  // namespace vcl
