/*
 * Turns the text of a designed window into a vcl::FormObject tree in one pass, with one token of
 * lookahead. The parser reads its first token on construction; after that, a parse method starts
 * with tok_ on the first token of its construct and leaves it on the token that follows. Objects,
 * properties and values call each other to follow the nesting, with a depth that is checked
 * against kMaxFormDepth. Binary values are read straight from the characters, after which token
 * reading resumes. The first error throws EFormSyntaxError with the source name and line, so no
 * partial tree is returned.
 */
#include "tools/formc/FormText.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>

namespace formc {

namespace {

using vcl::AppendUtf16;
using vcl::FormObject;
using vcl::FormProperty;
using vcl::FormValue;
using vcl::Format;
using vcl::FromWide;
using vcl::kMaxFormDepth;
using vcl::ToWide;
using vcl::ValueType;

// There is no kind for keywords: words such as object, end and item arrive as Ident, and the
// parser tells them apart by position with IsKeyword.
enum class Tok { End, Ident, Integer, Float, String, Symbol };

// Which fields hold something depends on kind; the others keep their defaults, because Advance
// starts each token from a fresh one.
struct Token {
    Tok kind = Tok::End;
    int line = 1;
    std::string text;          // Ident name, String content (UTF-8)
    // Unsigned because a minus sign is a token of its own. This lets 9223372036854775808 be held
    // until Number knows whether it is negative.
    std::uint64_t magnitude = 0;  // Integer (hex already reinterpreted)
    bool hex = false;
    double real = 0;
    char symbol = 0;
};

// Spelled out as ASCII ranges so that the result does not depend on the locale and bytes above
// 0x7F, which may be negative as char, are simply refused.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for anything else, including the '\0' that At gives past the end, so digit loops stop
// there without a separate length check.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Text counts as valid only if it comes back unchanged from a conversion to UTF-16 and back.
bool IsValidUtf8(const std::string& s) { return FromWide(ToWide(s)) == s; }

class Parser {
public:
    // May throw already, when the text begins with something that is no token.
    Parser(const std::string& text, const FormTextOptions& options) : src_(text), opt_(options) { Advance(); }

    // The root counts as depth 1. Text after its end is an error, so a second root object is
    // refused, not ignored.
    FormObject Root() {
        FormObject root = Object(1);
        if (tok_.kind != Tok::End) Fail(tok_.line, "text after the end of the root object");
        return root;
    }

private:
    // Takes the line from the caller because the cursor may have moved on: an unclosed list, for
    // example, is reported where it was opened.
    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw EFormSyntaxError(Format("%s:%d: %s", opt_.sourceName.c_str(), line, what.c_str()), line);
    }

    // ------------------------------------------------------------ lexer

    char At(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }

    // Only '\n' raises the line count, so a "\r\n" ending counts as one line.
    void SkipBlanks() {
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (c == '\n') ++line_;
            else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') break;
            ++pos_;
        }
    }

    void Advance() {
        SkipBlanks();
        tok_ = Token{};
        // Taken after the blanks are skipped, so it is the line on which the token itself starts.
        tok_.line = line_;
        if (pos_ >= src_.size()) return;
        const char c = src_[pos_];
        if (IsIdentStart(c)) return LexIdent();
        if (IsDigit(c) || c == '$') return LexNumber();
        if (c == '\'' || c == '#') return LexString();
        // A sign is not part of a number here: -5 gives '-' and then 5. After '{' the cursor
        // stands right behind the brace, which BraceBody relies on.
        static const std::string symbols = "=:[](){}<>,+-";
        if (symbols.find(c) != std::string::npos) {
            tok_.kind = Tok::Symbol;
            tok_.symbol = c;
            ++pos_;
            return;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        // Control characters and bytes outside ASCII are reported by code. The byte 0xC3, for
        // instance, appears as code 195.
        if (u < 0x20 || u >= 0x7F) Fail(line_, Format("unexpected character (code %u)", u));
        Fail(line_, Format("unexpected character '%c'", c));
    }

    void LexIdent() {
        tok_.kind = Tok::Ident;
        const std::size_t start = pos_;
        for (;;) {
            while (IsIdentChar(At(pos_))) ++pos_;
            // A dot joins two names only when another name follows, so Picture.Data is one token.
            // In "Data." the dot is left over and the next Advance refuses it.
            if (At(pos_) == '.' && IsIdentStart(At(pos_ + 1))) {
                ++pos_;
                continue;
            }
            break;
        }
        tok_.text = src_.substr(start, pos_ - start);
    }

    void LexNumber() {
        if (At(pos_) == '$') {
            ++pos_;
            std::uint64_t v = 0;
            int digits = 0;
            while (HexDigit(At(pos_)) >= 0) {
                // Sixteen digits fill 64 bits, so the shift below cannot push out a digit. Leading
                // zeros count towards the limit.
                if (++digits > 16) Fail(line_, "hexadecimal number too long");
                v = (v << 4) | static_cast<std::uint64_t>(HexDigit(At(pos_)));
                ++pos_;
            }
            if (digits == 0) Fail(line_, "'$' without hexadecimal digits");
            tok_.kind = Tok::Integer;
            tok_.magnitude = v;
            tok_.hex = true;
        } else {
            const std::size_t start = pos_;
            bool real = false;
            while (IsDigit(At(pos_))) ++pos_;
            // The dot needs a digit behind it. In "1." it is left unread and the check at the end
            // of this method reports it.
            if (At(pos_) == '.' && IsDigit(At(pos_ + 1))) {
                real = true;
                ++pos_;
                while (IsDigit(At(pos_))) ++pos_;
            }
            // The exponent is taken only if a digit follows it, with or without a sign. So 1e5 is
            // a Float even without a dot, while "1e" ends as a malformed number.
            if (At(pos_) == 'e' || At(pos_) == 'E') {
                std::size_t e = pos_ + 1;
                if (At(e) == '+' || At(e) == '-') ++e;
                if (IsDigit(At(e))) {
                    real = true;
                    pos_ = e;
                    while (IsDigit(At(pos_))) ++pos_;
                }
            }
            const char* first = src_.data() + start;
            const char* last = src_.data() + pos_;
            if (real) {
                tok_.kind = Tok::Float;
                // from_chars ignores the locale, so the decimal separator is a dot on any machine.
                // A value such as 1e999 is refused as out of range.
                const auto r = std::from_chars(first, last, tok_.real);
                if (r.ec != std::errc() || r.ptr != last) Fail(line_, "number out of range");
            } else {
                tok_.kind = Tok::Integer;
                // Accepts the full unsigned range, up to 18446744073709551615. Number applies the
                // signed limits once the sign is known.
                const auto r = std::from_chars(first, last, tok_.magnitude);
                if (r.ec != std::errc() || r.ptr != last) Fail(line_, "integer out of range");
            }
        }
        // Catches what the digit loops left over, such as 12abc, 1.2.3 or $FFG, which would
        // otherwise split into two tokens.
        if (IsIdentChar(At(pos_)) || At(pos_) == '.') Fail(line_, "malformed number");
    }

    // Quoted parts and character codes with nothing between them make one
    // string. Codes are UTF-16 units, so a surrogate pair written as two
    // codes gives one character.
    void LexString() {
        tok_.kind = Tok::String;
        std::u16string units;
        // Codes are collected and converted together: #55357#56832 is the pair D83D DE00 and
        // becomes the single character U+1F600. A quoted part flushes first, which keeps the parts
        // in the order of the text.
        auto flush = [&] {
            tok_.text += FromWide(units);
            units.clear();
        };
        for (;;) {
            const char c = At(pos_);
            if (c == '\'') {
                flush();
                ++pos_;
                std::string part;
                for (;;) {
                    // A quoted part cannot run over a line end; longer text is split and joined
                    // with '+'. The length test comes first so that src_ is not read past its end.
                    if (pos_ >= src_.size() || src_[pos_] == '\n' || src_[pos_] == '\r')
                        Fail(line_, "unterminated string");
                    // Two quotes in a row stand for one: 'it''s' gives it's. A single quote closes
                    // the part.
                    if (src_[pos_] == '\'') {
                        if (At(pos_ + 1) == '\'') {
                            part += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    part += src_[pos_++];
                }
                if (!IsValidUtf8(part)) Fail(line_, "string is not valid UTF-8");
                tok_.text += part;
            } else if (c == '#') {
                ++pos_;
                std::uint32_t code = 0;
                int digits = 0;
                if (At(pos_) == '$') {
                    ++pos_;
                    while (HexDigit(At(pos_)) >= 0) {
                        code = code * 16 + static_cast<std::uint32_t>(HexDigit(At(pos_++)));
                        if (++digits > 6) break;
                    }
                } else {
                    while (IsDigit(At(pos_))) {
                        code = code * 10 + static_cast<std::uint32_t>(At(pos_++) - '0');
                        if (++digits > 7) break;
                    }
                }
                if (digits == 0) Fail(line_, "'#' without a character code");
                // The digit limits above cap the code at 0xFFFFFFF in hexadecimal or 99999999 in
                // decimal, so it cannot wrap round 32 bits before this comparison.
                if (code > 0x10FFFF) Fail(line_, "character code out of range");
                AppendUtf16(units, code);
            } else {
                break;
            }
        }
        // Codes at the end of the string, as in 'Line'#13#10, are still waiting in units at this
        // point.
        flush();
    }

    // The body of { ... } is not made of tokens: hex digits and blanks, or a
    // picture file reference. Called with the cursor right after '{'.
    std::vector<std::uint8_t> BraceBody(int line) {
        // Looks ahead without moving the cursor: whichever comes first, a quote or '}', decides
        // between a picture reference and hex digits. If neither comes, the hex loop below reports
        // the missing brace.
        std::size_t close = pos_;
        while (close < src_.size() && src_[close] != '}' && src_[close] != '\'') ++close;
        if (At(close) == '\'') return PictureReference(line);
        std::vector<std::uint8_t> bytes;
        int pending = -1;
        for (;;) {
            if (pos_ >= src_.size()) Fail(line, "binary value without its closing '}'");
            const char c = src_[pos_++];
            if (c == '}') break;
            // SkipBlanks is not used in here, so newlines must be counted by hand to keep later
            // line numbers right.
            if (c == '\n') {
                ++line_;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') continue;
            const int d = HexDigit(c);
            if (d < 0) Fail(line_, "binary value holds a character that is no hexadecimal digit");
            // Holds the first digit of a byte until the second arrives, even across blanks or
            // lines: 7 and then B give 7 * 16 + 11 = 123.
            if (pending < 0) {
                pending = d;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(pending * 16 + d));
                pending = -1;
            }
        }
        if (pending >= 0) Fail(line, "binary value has an odd number of hexadecimal digits");
        // tok_ still holds the '{'. With the cursor now past '}', this loads the token that
        // follows the value.
        Advance();
        return bytes;
    }

    // Nothing behind the '{' has been consumed yet, so class name, file name and brace can be read
    // as ordinary tokens. The file is opened only once the whole reference has been parsed.
    std::vector<std::uint8_t> PictureReference(int line) {
        Advance();
        if (tok_.kind != Tok::Ident) Fail(tok_.line, "picture reference needs a class name: {CLASS 'file'}");
        const std::string className = tok_.text;
        // The length is stored in a single byte below.
        if (className.size() > 255) Fail(tok_.line, "picture class name longer than 255 bytes");
        Advance();
        if (tok_.kind != Tok::String) Fail(tok_.line, "picture reference needs a quoted file name: {CLASS 'file'}");
        const std::string file = tok_.text;
        Advance();
        if (!IsSymbol('}')) Fail(tok_.line, "picture reference without its closing '}'");
        Advance();

        std::string path = file;
        // A relative name is taken from baseDir: with baseDir "forms", 'a.gif' is read from
        // forms/a.gif. An absolute name, or any name when baseDir is empty, is used as written.
        if (!file.empty() && file[0] != '/' && !opt_.baseDir.empty()) path = opt_.baseDir + "/" + file;
        std::ifstream in(path, std::ios::binary);
        if (file.empty() || !in) Fail(line, Format("cannot open picture file '%s'", path.c_str()));
        std::vector<std::uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) Fail(line, Format("cannot read picture file '%s'", path.c_str()));
        // Keeps the size within the four-byte count that is written in front of the content.
        if (content.size() > 0xFFFFFFFFu - 256) Fail(line, Format("picture file '%s' is too large", path.c_str()));

        std::vector<std::uint8_t> out;
        // Layout: one length byte, the class name, the content size with its low byte first, then
        // the content. A 300-byte file of class TGIFImage gives 1 + 9 + 4 + 300 = 314 bytes, with
        // 2C 01 00 00 as the size.
        out.reserve(1 + className.size() + 4 + content.size());
        out.push_back(static_cast<std::uint8_t>(className.size()));
        out.insert(out.end(), className.begin(), className.end());
        const auto n = static_cast<std::uint32_t>(content.size());
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        out.insert(out.end(), content.begin(), content.end());
        return out;
    }

    // ----------------------------------------------------------- parser

    bool IsSymbol(char c) const { return tok_.kind == Tok::Symbol && tok_.symbol == c; }
    // The case of the source text does not matter, but word itself must be given in lower case.
    bool IsKeyword(const char* word) const { return tok_.kind == Tok::Ident && Lower(tok_.text) == word; }

    void Expect(char c, const char* what) {
        if (!IsSymbol(c)) Fail(tok_.line, Format("expected %s", what));
        Advance();
    }

    // The lexer joins dotted names into one token, so names that must be simple are checked for a
    // dot here.
    std::string ShortName(const char* what) {
        if (tok_.kind != Tok::Ident || tok_.text.find('.') != std::string::npos)
            Fail(tok_.line, Format("expected %s", what));
        if (tok_.text.size() > 255) Fail(tok_.line, Format("%s longer than 255 bytes", what));
        std::string s = tok_.text;
        Advance();
        return s;
    }

    FormObject Object(int depth) {
        // Checked before going any deeper, which bounds the recursion and with it the use of the
        // stack.
        if (depth > kMaxFormDepth) Fail(tok_.line, "objects nested too deeply");
        FormObject obj;
        // The flags are bits: 1 for inherited, 4 for inline, and 2 is added below when a child
        // position is given.
        if (IsKeyword("inherited")) obj.flags |= 1;
        else if (IsKeyword("inline")) obj.flags |= 4;
        else if (!IsKeyword("object")) Fail(tok_.line, "expected 'object', 'inherited' or 'inline'");
        const int line = tok_.line;
        Advance();
        // The first name can be either part. "object start: TImage" gives a name and a class,
        // while "object TImage" gives a class and leaves the name empty.
        std::string first = ShortName("an object name or class name");
        if (IsSymbol(':')) {
            Advance();
            obj.name = std::move(first);
            obj.className = ShortName("a class name");
        } else {
            obj.className = std::move(first);
        }
        // Without flags a class name may have at most 239 bytes; with inherited or inline the
        // limit of 255 from ShortName holds. Flag 2 is not set yet at this point.
        if (obj.className.size() >= 0xF0 && obj.flags == 0) Fail(line, "class name too long");
        if (IsSymbol('[')) {
            Advance();
            // A negative position fails here too, because its '-' arrives as a symbol. The upper
            // limit keeps the cast to int exact.
            if (tok_.kind != Tok::Integer || tok_.magnitude > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                Fail(tok_.line, "expected a child position");
            obj.flags |= 2;
            obj.position = static_cast<int>(tok_.magnitude);
            Advance();
            Expect(']', "']'");
        }
        // Properties and child objects may be mixed. Each list keeps the order of the text, but
        // the order between the two lists is not kept.
        for (;;) {
            if (tok_.kind == Tok::End) Fail(line, Format("object '%s' without its 'end'", obj.name.c_str()));
            if (IsKeyword("end")) {
                Advance();
                return obj;
            }
            // Must come before Property, which would otherwise take these words for property
            // names.
            if (IsKeyword("object") || IsKeyword("inherited") || IsKeyword("inline")) {
                obj.children.push_back(Object(depth + 1));
                continue;
            }
            obj.properties.push_back(Property(depth));
        }
    }

    FormProperty Property(int depth) {
        if (tok_.kind != Tok::Ident) Fail(tok_.line, "expected a property name");
        FormProperty prop;
        prop.name = tok_.text;
        if (prop.name.size() > 255) Fail(tok_.line, "property name longer than 255 bytes");
        Advance();
        Expect('=', Format("'=' after '%s'", prop.name.c_str()).c_str());
        prop.value = Value(depth);
        return prop;
    }

    // Chooses the smallest type that holds the value: 127 is Int8, 128 is Int16, 40000 is Int32
    // and 3000000000 is Int64.
    static FormValue IntegerValue(std::int64_t v) {
        FormValue out;
        out.integer = v;
        out.type = v >= INT8_MIN && v <= INT8_MAX     ? ValueType::Int8
                   : v >= INT16_MIN && v <= INT16_MAX ? ValueType::Int16
                   : v >= INT32_MIN && v <= INT32_MAX ? ValueType::Int32
                                                      : ValueType::Int64;
        return out;
    }

    // The caller has already consumed the '-' when negative is true, so tok_ must be the number
    // itself.
    FormValue Number(bool negative) {
        const int line = tok_.line;
        if (tok_.kind == Tok::Float) {
            FormValue v;
            v.type = ValueType::Extended;
            v.real = negative ? -tok_.real : tok_.real;
            Advance();
            return v;
        }
        if (tok_.kind != Tok::Integer) Fail(line, "expected a number after '-'");
        std::int64_t value;
        const std::uint64_t m = tok_.magnitude;
        if (tok_.hex) {
            // Hexadecimal is taken as a 64-bit pattern without a range check: $FFFFFFFFFFFFFFFF is
            // -1 and becomes Int8, while $FFFFFFFF is 4294967295 and becomes Int64.
            value = static_cast<std::int64_t>(m);
            if (negative) value = static_cast<std::int64_t>(0 - m);
        } else if (negative) {
            // One more than the positive limit is allowed, so that -9223372036854775808 can be
            // written.
            if (m > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
                Fail(line, "integer out of range");
            // Subtracting in unsigned arithmetic avoids the signed overflow that negating the
            // lowest value would cause.
            value = static_cast<std::int64_t>(0 - m);
        } else {
            if (m > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                Fail(line, "integer out of range");
            value = static_cast<std::int64_t>(m);
        }
        Advance();
        return IntegerValue(value);
    }

    FormValue Value(int depth) {
        const int line = tok_.line;
        switch (tok_.kind) {
        case Tok::End:
            // Fail does not return, so control cannot fall into the number cases.
            Fail(line, "expected a value");
        case Tok::Integer:
        case Tok::Float:
            return Number(false);
        case Tok::String:
            return StringValue();
        case Tok::Ident:
            return IdentValue();
        case Tok::Symbol:
            break;
        }
        // Only sets, lists and collections add a level; a negative number or a binary value is
        // still allowed at the deepest one.
        if (depth + 1 > kMaxFormDepth && (IsSymbol('[') || IsSymbol('(') || IsSymbol('<')))
            Fail(line, "values nested too deeply");
        switch (tok_.symbol) {
        case '-':
            Advance();
            return Number(true);
        case '[':
            return SetValue();
        case '(':
            return ListValue(depth);
        case '{':
            return BinaryValue();
        case '<':
            return CollectionValue(depth);
        default:
            Fail(line, Format("unexpected '%c' where a value belongs", tok_.symbol));
        }
    }

    // Quoted strings joined with '+'.
    FormValue StringValue() {
        FormValue v;
        v.type = ValueType::String;
        v.text = tok_.text;
        Advance();
        // Since blanks and line ends between tokens are skipped, this is how one string can spread
        // over several lines. A '+' must be followed by another string.
        while (IsSymbol('+')) {
            Advance();
            if (tok_.kind != Tok::String) Fail(tok_.line, "expected a string after '+'");
            v.text += tok_.text;
            Advance();
        }
        return v;
    }

    // True, False, nil, or any other identifier as it is written.
    FormValue IdentValue() {
        const int line = tok_.line;
        FormValue v;
        // The lower-case copy serves only for comparing; other identifiers are stored as written.
        // "end" is refused, so that a property without a value does not swallow the word that
        // closes its object.
        const std::string lower = Lower(tok_.text);
        if (lower == "true") v.type = ValueType::True;
        else if (lower == "false") v.type = ValueType::False;
        else if (lower == "nil") v.type = ValueType::Nil;
        else if (lower == "end") Fail(line, "expected a value");
        else {
            if (tok_.text.size() > 255) Fail(line, "identifier longer than 255 bytes");
            v.type = ValueType::Ident;
            v.text = tok_.text;
        }
        Advance();
        return v;
    }

    FormValue SetValue() {
        FormValue v;
        v.type = ValueType::Set;
        Advance();
        // The empty set is handled first because the loop below requires an element. For the same
        // reason "[a,]" fails after its comma.
        if (IsSymbol(']')) {
            Advance();
            return v;
        }
        for (;;) {
            v.set.push_back(ShortName("a set element"));
            if (IsSymbol(']')) break;
            Expect(',', "',' or ']' in a set");
        }
        Advance();
        return v;
    }

    // depth: nesting level of whatever holds the list.
    FormValue ListValue(int depth) {
        const int line = tok_.line;
        FormValue v;
        v.type = ValueType::List;
        Advance();
        // Values follow one another without a separator, as in (1 2 3). The check for the end of
        // the text reports the line of the opening bracket.
        while (!IsSymbol(')')) {
            if (tok_.kind == Tok::End) Fail(line, "list without its closing ')'");
            v.list.push_back(Value(depth + 1));
        }
        Advance();
        return v;
    }

    FormValue BinaryValue() {
        FormValue v;
        v.type = ValueType::Binary;
        // tok_ is still the '{' here, so its line is where the value starts. BraceBody moves on to
        // the next token itself, so no Advance follows.
        v.bytes = BraceBody(tok_.line);
        return v;
    }

    // depth: nesting level of whatever holds the collection.
    FormValue CollectionValue(int depth) {
        FormValue v;
        v.type = ValueType::Collection;
        Advance();
        while (!IsSymbol('>')) {
            if (!IsKeyword("item")) Fail(tok_.line, "expected 'item' or '>' in a collection");
            const int itemLine = tok_.line;
            Advance();
            // The reference is used only until the next item is added, since growing the vector
            // may move its elements.
            auto& item = v.items.emplace_back();
            while (!IsKeyword("end")) {
                if (tok_.kind == Tok::End) Fail(itemLine, "collection item without its 'end'");
                // Reports the line where the item began, not the end of the text where the gap is
                // noticed.
                item.push_back(Property(depth + 1));
            }
            Advance();
        }
        Advance();
        return v;
    }

    // Text and options are held by reference and must outlive the parser.
    const std::string& src_;
    const FormTextOptions& opt_;
    // The next unread character, just behind tok_.
    std::size_t pos_ = 0;
    int line_ = 1;
    Token tok_;
};

}  // namespace

// Uses a new parser for each call. Syntax errors and unreadable picture files both reach the
// caller as EFormSyntaxError.
vcl::FormObject ParseFormText(const std::string& text, const FormTextOptions& options) {
    return Parser(text, options).Root();
}

}  // namespace formc
