/*
 * Converts between the byte form of a component tree and FormObject values, and compares such
 * trees by meaning. ReadForm checks the signature and hands the rest to Reader, which descends
 * recursively: an object reads its properties, a property its value, and a list, set or collection
 * its elements, until a zero byte closes the level. Writer mirrors that descent and appends to one
 * buffer, throwing for names, flags and nesting that the reader would refuse or misread. Both
 * sides count the root object as level 1 and must go on counting alike, or a tree that was written
 * could fail to be read.
 */
#include "vcl/FormStream.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "vcl/SysUtils.h"

namespace vcl {

namespace {

constexpr std::uint8_t kSignature[4] = {'T', 'P', 'F', '0'};
// The high four bits mark the byte as a prefix and the low four carry the flags, so 0xF2 means
// flags 2 with a position after it.
constexpr std::uint8_t kFlagsPrefix = 0xF0;
constexpr std::uint8_t kFlagPosition = 0x02;

[[noreturn]] void StreamReadError() { throw EReadError("Stream read error"); }
[[noreturn]] void InvalidFormat() { throw EReadError("Invalid stream format"); }
[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }

// x87 extended precision: 64-bit mantissa with an explicit integer bit,
// 15-bit exponent biased by 16383, sign on top.
double ExtendedToDouble(const std::uint8_t* p) {
    std::uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | p[i];
    const unsigned se = p[8] | (static_cast<unsigned>(p[9]) << 8);
    const bool negative = (se & 0x8000) != 0;
    const int exponent = static_cast<int>(se & 0x7FFF);
    double v;
    if (exponent == 0x7FFF) {
        // The shift drops the integer bit; what is left is the fraction, and only a zero fraction
        // means infinity.
        v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
    } else if (mantissa == 0) {
        v = 0.0;
    } else {
        // Denormals of the 80-bit format have exponent 0 but scale like 1.
        const int e = (exponent == 0 ? 1 : exponent) - 16383 - 63;
        // The mantissa is taken as a whole number, hence the extra 63 off the exponent. For 1.0 it
        // is 2^63 and the exponent field 16383, so e is -63 and the result 1. The cast rounds to
        // the 53 bits of a double, and ldexp gives infinity or zero for magnitudes beyond its
        // range.
        v = std::ldexp(static_cast<double>(mantissa), e);
    }
    return negative ? -v : v;
}

// Zero leaves both mantissa and exponent at 0 and keeps the sign bit, so -0.0 comes back as -0.0.
void DoubleToExtended(double v, std::uint8_t* p) {
    std::uint64_t mantissa = 0;
    unsigned se = std::signbit(v) ? 0x8000u : 0u;
    if (std::isnan(v)) {
        se |= 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(v)) {
        se |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (v != 0.0) {
        int e = 0;
        const double frac = std::frexp(std::fabs(v), &e);  // frac in [0.5, 1)
        // 64 bits of the fraction; a double has 53, so this is exact.
        mantissa = static_cast<std::uint64_t>(std::ldexp(frac, 64));
        // frexp puts the fraction in [0.5, 1) while the format counts from [1, 2), so the exponent
        // is one lower. 1.0 arrives as 0.5 with e = 1 and is stored as exponent 16383 with
        // mantissa 2^63.
        se |= static_cast<unsigned>(e - 1 + 16383) & 0x7FFF;
    }
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    p[8] = static_cast<std::uint8_t>(se);
    p[9] = static_cast<std::uint8_t>(se >> 8);
}

// A cursor over bytes it does not own; the buffer must outlive it. p_ and left_ change together in
// Take alone, which makes that the one place where consuming reads are held within bounds.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    std::size_t Left() const { return left_; }

    const std::uint8_t* Take(std::size_t n) {
        if (n > left_) StreamReadError();
        const std::uint8_t* at = p_;
        p_ += n;
        left_ -= n;
        return at;
    }
    std::uint8_t Byte() { return *Take(1); }
    std::uint8_t Peek() const {
        if (left_ == 0) StreamReadError();
        return *p_;
    }
    // Puts the value together low byte first, whatever the host's byte order. The result is not
    // sign-extended; Value casts it to the width that was read.
    std::uint64_t Unsigned(int bytes) {
        const std::uint8_t* at = Take(static_cast<std::size_t>(bytes));
        std::uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | at[i];
        return v;
    }
    std::string ShortString() {
        const std::size_t n = Byte();
        const auto* at = reinterpret_cast<const char*>(Take(n));
        return std::string(at, n);
    }
    // A 32-bit length, checked against the bytes left before anything is
    // allocated for it.
    std::size_t Length(std::size_t unit) {
        const std::uint64_t n = Unsigned(4);
        // The product is formed in 64 bits, so a count of 0xFFFFFFFF two-byte characters gives
        // 0x1FFFFFFFE and cannot wrap to something small.
        if (n * unit > left_) StreamReadError();
        return static_cast<std::size_t>(n);
    }

    void Enter() {
        // Level 64 still passes and level 65 throws, which bounds the recursion and so the stack
        // that input can use up.
        if (++depth_ > kMaxFormDepth) InvalidFormat();
    }
    void Leave() { --depth_; }

    FormObject Object();
    FormValue Value();

private:
    void Properties(std::vector<FormProperty>& out);
    std::int64_t Integer();
    std::string LongString();
    std::u16string WideString();
    std::vector<std::uint8_t> Binary();
    std::vector<std::string> SetElements();
    std::vector<FormValue> ListElements();
    std::vector<std::vector<FormProperty>> CollectionItems();

    const std::uint8_t* p_;
    std::size_t left_;
    int depth_ = 0;
};

// Ties the level to a scope, so that returns and exceptions inside the guarded method both give it
// back.
struct DepthGuard {
    explicit DepthGuard(Reader& r) : reader(r) { reader.Enter(); }
    ~DepthGuard() { reader.Leave(); }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    Reader& reader;
};

bool IsIntegerType(std::uint8_t t) {
    const auto v = static_cast<ValueType>(t);
    return v == ValueType::Int8 || v == ValueType::Int16 || v == ValueType::Int32 || v == ValueType::Int64;
}

// Accepts any of the four integer widths by going through Value. Currency also fills the integer
// field but is refused here, as IsInteger goes by the type.
std::int64_t Reader::Integer() {
    FormValue v = Value();
    if (!v.IsInteger()) InvalidValue();
    return v.integer;
}

FormValue Reader::Value() {
    FormValue v;
    const std::uint8_t t = Byte();
    // The check comes before the cast because the switch below has no default: an unknown tag
    // would otherwise pass as an empty value.
    if (t > static_cast<std::uint8_t>(ValueType::UTF8String)) InvalidValue();
    v.type = static_cast<ValueType>(t);
    switch (v.type) {
    case ValueType::Null:
        // Null only terminates a list; as a value of its own it means nothing.
        InvalidValue();
    case ValueType::Int8:
        // The cast to the signed type of the same width carries the sign into 64 bits: 0xFF
        // becomes -1, not 255. The wider cases do the same.
        v.integer = static_cast<std::int8_t>(Unsigned(1));
        break;
    case ValueType::Int16:
        v.integer = static_cast<std::int16_t>(Unsigned(2));
        break;
    case ValueType::Int32:
        v.integer = static_cast<std::int32_t>(Unsigned(4));
        break;
    case ValueType::Int64:
    case ValueType::Currency:
        v.integer = static_cast<std::int64_t>(Unsigned(8));
        break;
    case ValueType::Extended:
        v.real = ExtendedToDouble(Take(10));
        break;
    case ValueType::Single:
        v.real = std::bit_cast<float>(static_cast<std::uint32_t>(Unsigned(4)));
        break;
    case ValueType::Date:
        v.real = std::bit_cast<double>(Unsigned(8));
        break;
    case ValueType::String:
    case ValueType::Ident:
        v.text = ShortString();
        break;
    case ValueType::LString:
    case ValueType::UTF8String:
        v.text = LongString();
        break;
    case ValueType::WString:
        v.wide = WideString();
        break;
    case ValueType::Binary:
        v.bytes = Binary();
        break;
    case ValueType::False:
    case ValueType::True:
    case ValueType::Nil:
        break;
    case ValueType::Set:
        v.set = SetElements();
        break;
    case ValueType::List:
        v.list = ListElements();
        break;
    case ValueType::Collection:
        v.items = CollectionItems();
        break;
    }
    return v;
}

std::string Reader::LongString() {
    const std::size_t n = Length(1);
    return std::string(reinterpret_cast<const char*>(Take(n)), n);
}

std::u16string Reader::WideString() {
    // The length counts 16-bit units, not bytes: a length of 3 takes six bytes.
    const std::size_t n = Length(2);
    const std::uint8_t* at = Take(n * 2);
    std::u16string wide(n, u'\0');
    for (std::size_t i = 0; i < n; ++i) wide[i] = static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
    return wide;
}

std::vector<std::uint8_t> Reader::Binary() {
    const std::size_t n = Length(1);
    const std::uint8_t* at = Take(n);
    return std::vector<std::uint8_t>(at, at + n);
}

// Short strings up to an empty one.
std::vector<std::string> Reader::SetElements() {
    DepthGuard guard(*this);
    std::vector<std::string> set;
    for (;;) {
        std::string element = ShortString();
        if (element.empty()) return set;
        set.push_back(std::move(element));
    }
}

// Values up to a Null.
std::vector<FormValue> Reader::ListElements() {
    DepthGuard guard(*this);
    std::vector<FormValue> list;
    while (Peek() != static_cast<std::uint8_t>(ValueType::Null)) list.push_back(Value());
    Byte();
    return list;
}

// Items up to a zero byte, each a List marker and properties.
std::vector<std::vector<FormProperty>> Reader::CollectionItems() {
    DepthGuard guard(*this);
    std::vector<std::vector<FormProperty>> items;
    while (Peek() != 0) {
        // An item starts with tag 1, and the integer tags are 2, 3, 4 and 19, so one peeked byte
        // tells an order value from the marker.
        if (IsIntegerType(Peek())) Integer();
        if (Byte() != static_cast<std::uint8_t>(ValueType::List)) InvalidFormat();
        Properties(items.emplace_back());
    }
    Byte();
    return items;
}

// Appends in stream order up to a zero length byte. Repeated names are kept as separate entries.
void Reader::Properties(std::vector<FormProperty>& out) {
    for (;;) {
        std::string name = ShortString();
        if (name.empty()) return;
        FormProperty prop;
        prop.name = std::move(name);
        prop.value = Value();
        out.push_back(std::move(prop));
    }
}

FormObject Reader::Object() {
    DepthGuard guard(*this);
    FormObject obj;
    // The first byte is either the prefix or the length of the class name. An object starting with
    // 0x06 has a six-byte class name, while 0xF2 brings flags 2, a position and then the name
    // length.
    if ((Peek() & 0xF0) == kFlagsPrefix) {
        obj.flags = Byte() & 0x0F;
        if (obj.flags & kFlagPosition) {
            const std::int64_t pos = Integer();
            // The field is an int, so the 64-bit value must be known to fit before it is narrowed.
            if (pos < 0 || pos > std::numeric_limits<int>::max()) InvalidValue();
            obj.position = static_cast<int>(pos);
        }
    }
    obj.className = ShortString();
    // A zero byte here would also be the end of a child list, so a class name is required. The
    // object's own name may be empty.
    if (obj.className.empty()) InvalidFormat();
    obj.name = ShortString();
    Properties(obj.properties);
    while (Peek() != 0) obj.children.push_back(Object());
    Byte();
    return obj;
}

// ---------------------------------------------------------------- writing

class Writer {
public:
    std::vector<std::uint8_t> out;

    void Byte(std::uint8_t b) { out.push_back(b); }
    // Emits the low bytes, lowest first. A negative number cast to unsigned keeps its two's
    // complement, so -2 in one byte is 0xFE and reads back as -2.
    void Unsigned(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Raw(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), p, p + n);
    }
    void ShortString(const std::string& s, const char* what) {
        if (s.size() > 255) throw Exception(Format("%s too long for a form stream: %zu bytes", what, s.size()));
        Byte(static_cast<std::uint8_t>(s.size()));
        Raw(s.data(), s.size());
    }
    void Length(std::size_t n) {
        if (n > 0xFFFFFFFFu) throw Exception("Value too long for a form stream");
        Unsigned(n, 4);
    }
    void Type(ValueType t) { Byte(static_cast<std::uint8_t>(t)); }

    // 200 exceeds the Int8 maximum of 127 and goes out as Int16, bytes 03 C8 00; -128 still fits
    // Int8.
    void Integer(std::int64_t v) {
        if (v >= INT8_MIN && v <= INT8_MAX) {
            Type(ValueType::Int8);
            Unsigned(static_cast<std::uint64_t>(v), 1);
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            Type(ValueType::Int16);
            Unsigned(static_cast<std::uint64_t>(v), 2);
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            Type(ValueType::Int32);
            Unsigned(static_cast<std::uint64_t>(v), 4);
        } else {
            Type(ValueType::Int64);
            Unsigned(static_cast<std::uint64_t>(v), 8);
        }
    }

    // The type is chosen from the bytes, not from the value's own tag. An empty string counts as
    // ASCII and becomes 06 00; the two UTF-8 bytes C3 A9 become 14 02 00 00 00 C3 A9.
    void Text(const std::string& s) {
        bool ascii = true;
        for (unsigned char c : s) ascii = ascii && c < 0x80;
        if (!ascii) {
            Type(ValueType::UTF8String);
            Length(s.size());
        } else if (s.size() <= 255) {
            Type(ValueType::String);
            Byte(static_cast<std::uint8_t>(s.size()));
        } else {
            Type(ValueType::LString);
            Length(s.size());
        }
        Raw(s.data(), s.size());
    }

    // depth: nesting level of whatever holds this value; a set, list or
    // collection adds one, as the reader counts it.
    void Value(const FormValue& v, int depth) {
        if (v.IsInteger()) return Integer(v.integer);
        if ((v.type == ValueType::Set || v.type == ValueType::List || v.type == ValueType::Collection) &&
            depth + 1 > kMaxFormDepth)
            throw Exception("Form tree nested too deeply");
        switch (v.type) {
        case ValueType::Null:
            // Inside a list this tag would end the list early, and elsewhere the reader refuses
            // it.
            throw Exception("A Null value cannot be written to a form stream");
        case ValueType::String:
        case ValueType::LString:
        case ValueType::UTF8String:
            return Text(v.text);
        case ValueType::Ident:
            Type(v.type);
            return ShortString(v.text, "Identifier");
        case ValueType::Extended: {
            std::uint8_t ext[10];
            DoubleToExtended(v.real, ext);
            Type(v.type);
            return Raw(ext, sizeof ext);
        }
        case ValueType::Single:
            Type(v.type);
            // The cast rounds to float precision, so 0.1 held as a double does not come back
            // equal.
            return Unsigned(std::bit_cast<std::uint32_t>(static_cast<float>(v.real)), 4);
        case ValueType::Date:
            Type(v.type);
            return Unsigned(std::bit_cast<std::uint64_t>(v.real), 8);
        case ValueType::Currency:
            Type(v.type);
            return Unsigned(static_cast<std::uint64_t>(v.integer), 8);
        case ValueType::WString:
            Type(v.type);
            return WideString(v.wide);
        case ValueType::Binary:
            Type(v.type);
            Length(v.bytes.size());
            return Raw(v.bytes.data(), v.bytes.size());
        case ValueType::False:
        case ValueType::True:
        case ValueType::Nil:
            return Type(v.type);
        case ValueType::Set:
            Type(v.type);
            return SetElements(v.set);
        case ValueType::List:
            Type(v.type);
            return ListElements(v.list, depth);
        case ValueType::Collection:
            Type(v.type);
            return CollectionItems(v.items, depth);
        default:
            throw Exception(Format("Unknown value type %d", static_cast<int>(v.type)));
        }
    }

    void WideString(const std::u16string& wide) {
        Length(wide.size());
        for (char16_t c : wide) Unsigned(c, 2);
    }

    void SetElements(const std::vector<std::string>& set) {
        for (const auto& e : set) {
            // Its zero length byte would end the set and leave the rest to be read as something
            // else.
            if (e.empty()) throw Exception("An empty set element cannot be written to a form stream");
            ShortString(e, "Set element");
        }
        Byte(0);
    }

    void ListElements(const std::vector<FormValue>& list, int depth) {
        for (const auto& e : list) Value(e, depth + 1);
        Type(ValueType::Null);
    }

    void CollectionItems(const std::vector<std::vector<FormProperty>>& items, int depth) {
        for (const auto& item : items) {
            Type(ValueType::List);
            Properties(item, depth + 1);
        }
        Byte(0);
    }

    void Properties(const std::vector<FormProperty>& props, int depth) {
        for (const auto& p : props) {
            if (p.name.empty()) throw Exception("A property without a name cannot be written to a form stream");
            ShortString(p.name, "Property name");
            Value(p.value, depth);
        }
        Byte(0);
    }

    // The order is fixed by the reader: prefix, position, class name, name, properties, children.
    // Two zero bytes in a row end a childless object, one for its properties and one for its
    // children.
    void Object(const FormObject& obj, int depth) {
        if (depth > kMaxFormDepth) throw Exception("Form tree nested too deeply");
        if (obj.flags > 0x0F) throw Exception("Invalid object flags");
        if (obj.flags != 0) {
            Byte(kFlagsPrefix | obj.flags);
            if (obj.flags & kFlagPosition) {
                if (obj.position < 0) throw Exception("Invalid child position");
                Integer(obj.position);
            }
        }
        // Without a prefix, a length byte of 0xF0 or more would read as one.
        if (obj.className.empty() || (obj.flags == 0 && obj.className.size() >= kFlagsPrefix))
            throw Exception(Format("Class name cannot be written to a form stream: '%s'", obj.className.c_str()));
        ShortString(obj.className, "Class name");
        ShortString(obj.name, "Object name");
        Properties(obj.properties, depth);
        for (const auto& child : obj.children) Object(child, depth + 1);
        Byte(0);
    }
};

// NaN compares unequal to itself, so it needs its own test; 0.0 and -0.0 count as equal.
bool SameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool IsText8(ValueType t) {
    return t == ValueType::String || t == ValueType::LString || t == ValueType::UTF8String;
}

}  // namespace

FormObject ReadForm(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) InvalidFormat();
    Reader reader(data + sizeof kSignature, size - sizeof kSignature);
    FormObject root = reader.Object();
    if (reader.Left() != 0) InvalidFormat();
    return root;
}

std::vector<std::uint8_t> WriteForm(const FormObject& root) {
    Writer w;
    for (std::uint8_t b : kSignature) w.Byte(b);
    w.Object(root, 1);
    // A member of a local is not moved implicitly on return; without std::move the buffer would be
    // copied.
    return std::move(w.out);
}

bool operator==(const FormValue& a, const FormValue& b) {
    // These two tests come before the type comparison because they cross types: Int8 5 equals
    // Int32 5, and a String equals an LString with the same text. A WString is equal only to
    // another WString.
    if (a.IsInteger() && b.IsInteger()) return a.integer == b.integer;
    if (IsText8(a.type) && IsText8(b.type)) return a.text == b.text;
    if (a.type != b.type) return false;
    switch (a.type) {
    case ValueType::Currency:
        return a.integer == b.integer;
    case ValueType::Extended:
    case ValueType::Single:
    case ValueType::Date:
        return SameReal(a.real, b.real);
    case ValueType::Ident:
        return a.text == b.text;
    case ValueType::WString:
        return a.wide == b.wide;
    case ValueType::Binary:
        return a.bytes == b.bytes;
    case ValueType::Set:
        return a.set == b.set;
    case ValueType::List:
        return a.list == b.list;
    case ValueType::Collection:
        return a.items == b.items;
    default:
        return true;
    }
}

bool operator==(const FormProperty& a, const FormProperty& b) { return a.name == b.name && a.value == b.value; }

// Properties and children are compared in order, so the same ones in another order make a
// different form.
bool operator==(const FormObject& a, const FormObject& b) {
    if (a.flags != b.flags || a.className != b.className || a.name != b.name) return false;
    if ((a.flags & kFlagPosition) && a.position != b.position) return false;
    return a.properties == b.properties && a.children == b.children;
}

}  // namespace vcl
