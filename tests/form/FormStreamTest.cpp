/*
 * Checks vcl::ReadForm and vcl::WriteForm, the two directions of a binary form format, against
 * hand-written bytes and against each other. Small builders make FormValue objects, and one table
 * pairs them with their encodings: the read test decodes the table's rows and the write test
 * encodes the canonical ones. A larger tree then feeds the round trip and the truncation test. The
 * remaining tests cover what is refused: trees that cannot be stored, nesting past
 * vcl::kMaxFormDepth, and damaged input, which must raise vcl::EReadError with a set message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/FormTestUtil.h"
#include "vcl/FormStream.h"
#include "vcl/SysUtils.h"

using namespace formtest;
using vcl::FormObject;
using vcl::FormProperty;
using vcl::FormValue;
using vcl::ValueType;

namespace {

// The other builders start from this one, so payload fields they do not set keep their defaults.
// Used alone it makes values whose type says everything, such as True, False and Nil.
FormValue Of(ValueType t) {
    FormValue v;
    v.type = t;
    return v;
}
// Also carries Currency, which is held as a count of ten-thousandths: 12.5 is stored as 125000.
FormValue Int(ValueType t, std::int64_t i) {
    FormValue v = Of(t);
    v.integer = i;
    return v;
}
FormValue Real(ValueType t, double d) {
    FormValue v = Of(t);
    v.real = d;
    return v;
}
FormValue Text(ValueType t, std::string s) {
    FormValue v = Of(t);
    v.text = std::move(s);
    return v;
}
FormValue Wide(std::u16string s) {
    FormValue v = Of(ValueType::WString);
    v.wide = std::move(s);
    return v;
}
FormValue Bin(Bytes b) {
    FormValue v = Of(ValueType::Binary);
    v.bytes = std::move(b);
    return v;
}
FormValue SetOf(std::vector<std::string> e) {
    FormValue v = Of(ValueType::Set);
    v.set = std::move(e);
    return v;
}
FormValue ListOf(std::vector<FormValue> e) {
    FormValue v = Of(ValueType::List);
    v.list = std::move(e);
    return v;
}
// The outer vector holds the items and each inner vector the properties of one item, so an empty
// inner vector is an item without properties, not a missing item.
FormValue Items(std::vector<std::vector<FormProperty>> items) {
    FormValue v = Of(ValueType::Collection);
    v.items = std::move(items);
    return v;
}

// The reference points into root, so root must outlive it. EXPECT_EQ does not stop the caller on a
// wrong count, and at(0) then throws for an empty list instead of reading out of range.
const FormValue& OnlyValue(const FormObject& root) {
    EXPECT_EQ(root.properties.size(), 1u);
    return root.properties.at(0).value;
}

// One row serves both directions. Rows with canonical set to false are valid input that the writer
// would encode in another way, so they are checked for reading only.
struct ValueCase {
    const char* name;
    Bytes encoded;       // type byte and payload
    FormValue expected;  // exact type included
    bool canonical;      // the writer produces exactly these bytes
};

// Numbers and lengths are little-endian: d4 fe is 0xfed4, or -300 as a signed 16-bit integer, and
// 48 e8 01 is 0x01e848, or 125000. An extended has an 8-byte significand followed by sign and
// exponent, so 1.5 ends in c0 ff 3f. The wide string count is in UTF-16 units, not bytes: 2 covers
// the four bytes 5c d5 41 00. In the last row the item order 02 05 is accepted on reading but has
// no place in the FormValue, so writing cannot give it back.
std::vector<ValueCase> ValueCases() {
    return {
        {"int8 negative", H("02 fb"), Int(ValueType::Int8, -5), true},
        {"int16 negative", H("03 d4 fe"), Int(ValueType::Int16, -300), true},
        {"int32", H("04 78 56 34 12"), Int(ValueType::Int32, 0x12345678), true},
        {"int64 negative", H("13 00 00 00 00 00 ff ff ff"), Int(ValueType::Int64, -(std::int64_t{1} << 40)), true},
        {"int32 holding a small value", H("04 07 00 00 00"), Int(ValueType::Int32, 7), false},
        {"extended 1.5", H("05 00 00 00 00 00 00 00 c0 ff 3f"), Real(ValueType::Extended, 1.5), true},
        {"extended -2", H("05 00 00 00 00 00 00 00 80 00 c0"), Real(ValueType::Extended, -2.0), true},
        {"extended zero", H("05 00 00 00 00 00 00 00 00 00 00"), Real(ValueType::Extended, 0.0), true},
        {"extended infinity", H("05 00 00 00 00 00 00 00 80 ff 7f"),
         Real(ValueType::Extended, std::numeric_limits<double>::infinity()), true},
        {"extended beyond double range", H("05 00 00 00 00 00 00 00 80 00 7f"),
         Real(ValueType::Extended, std::numeric_limits<double>::infinity()), false},
        {"extended below double range", H("05 00 00 00 00 00 00 00 80 00 00"), Real(ValueType::Extended, 0.0),
         false},
        {"single 0.25", H("0f 00 00 80 3e"), Real(ValueType::Single, 0.25), true},
        {"currency 12.5", H("10 48 e8 01 00 00 00 00 00"), Int(ValueType::Currency, 125000), true},
        {"date 2.5", H("11 00 00 00 00 00 00 04 40"), Real(ValueType::Date, 2.5), true},
        {"string", Cat({H("06"), SS("ab")}), Text(ValueType::String, "ab"), true},
        {"empty string", H("06 00"), Text(ValueType::String, ""), true},
        {"lstring", Cat({H("0c 03 00 00 00"), R("xyz")}), Text(ValueType::LString, "xyz"), false},
        {"utf8 string", H("14 03 00 00 00 ed 95 9c"), Text(ValueType::UTF8String, "\xed\x95\x9c"), true},
        {"wide string", H("12 02 00 00 00 5c d5 41 00"), Wide(u"\xd55c" u"A"), true},
        {"ident", Cat({H("07"), SS("clRed")}), Text(ValueType::Ident, "clRed"), true},
        {"false", H("08"), Of(ValueType::False), true},
        {"true", H("09"), Of(ValueType::True), true},
        {"nil", H("0d"), Of(ValueType::Nil), true},
        {"binary", H("0a 03 00 00 00 01 02 ff"), Bin({1, 2, 0xff}), true},
        {"empty binary", H("0a 00 00 00 00"), Bin({}), true},
        {"set", Cat({H("0b"), SS("fsBold"), SS("fsItalic"), H("00")}), SetOf({"fsBold", "fsItalic"}), true},
        {"empty set", H("0b 00"), SetOf({}), true},
        {"list", Cat({H("01 02 07 06"), SS("x"), H("01 09 00 00")}),
         ListOf({Int(ValueType::Int8, 7), Text(ValueType::String, "x"), ListOf({Of(ValueType::True)})}), true},
        {"collection", Cat({H("0e 01"), SS("Width"), H("02 03 00 01 00 00")}),
         Items({{{"Width", Int(ValueType::Int8, 3)}}, {}}), true},
        {"collection item with an order", Cat({H("0e 02 05 01"), SS("A"), H("08 00 00")}),
         Items({{{"A", Of(ValueType::False)}}}), false},
    };
}

// Decodes the rows one at a time, non-canonical ones included, and compares both the whole value
// and its separate fields.
TEST(FormStreamRead, EachValueTypeFromFixtureBytes) {
    for (const auto& c : ValueCases()) {
        SCOPED_TRACE(c.name);
        // The encoded value becomes property V of an object x of class TX; the checks below rely
        // on that wrapping.
        const Bytes form = FormWithValue(c.encoded);
        const FormObject root = vcl::ReadForm(form.data(), form.size());
        EXPECT_EQ(root.className, "TX");
        EXPECT_EQ(root.name, "x");
        // Has to be an ASSERT, because the lines below index the first property.
        ASSERT_EQ(root.properties.size(), 1u);
        EXPECT_EQ(root.properties[0].name, "V");
        const FormValue& got = root.properties[0].value;
        // The type needs its own check since FormValue equality ignores some type differences: an
        // Int64 -4 equals the same number read back as Int8, as the round trip below depends on.
        EXPECT_EQ(got.type, c.expected.type);
        EXPECT_TRUE(got == c.expected);
        // Beyond the loose comparison: the fields a consumer reads.
        EXPECT_EQ(got.integer, c.expected.integer);
        EXPECT_EQ(got.text, c.expected.text);
        EXPECT_EQ(got.wide, c.expected.wide);
        EXPECT_EQ(got.bytes, c.expected.bytes);
    }
}

TEST(FormStreamWrite, CanonicalValuesGiveTheFixtureBytes) {
    for (const auto& c : ValueCases()) {
        // An example is the Int32 row holding 7: its fixture uses four payload bytes, while the
        // writer would choose Int8 and emit 02 07.
        if (!c.canonical) continue;
        SCOPED_TRACE(c.name);
        // Must match the object that FormWithValue encodes, in class, name and property name, or
        // the bytes differ for reasons unrelated to the value.
        FormObject root;
        root.className = "TX";
        root.name = "x";
        root.properties.push_back({"V", c.expected});
        EXPECT_EQ(vcl::WriteForm(root), FormWithValue(c.encoded));
    }
}

// A first byte of f0 or above is a flags prefix, with the flags in its low four bits. f3 gives
// flags 3, and because flag 2 is among them an integer position follows, here 02 02 for Int8 2. f4
// gives flags 4 and has no position. An object then holds class name, name, properties ended by 00
// and children ended by 00, which is why closing bytes pile up after the nested panel.
TEST(FormStreamRead, NestedObjectsWithFlagsPrefix) {
    // Root Form1: TForm1 with Left = -4; children: an inherited image at
    // child position 2 holding one nested panel, then an inline frame.
    const Bytes form = Cat({R("TPF0"), SS("TForm1"), SS("Form1"), SS("Left"), H("02 fc"), H("00"),
                            H("f3 02 02"), SS("TImage"), SS("MainImage"), H("00"),
                            /**/ SS("TPanel"), SS("Inner"), SS("Visible"), H("08"), H("00"), H("00"),
                            H("00"),
                            H("f4"), SS("TFrame"), SS(""), H("00"), H("00"),
                            H("00")});
    const FormObject root = vcl::ReadForm(form.data(), form.size());
    EXPECT_EQ(root.className, "TForm1");
    EXPECT_EQ(root.name, "Form1");
    EXPECT_EQ(root.flags, 0);
    ASSERT_EQ(root.properties.size(), 1u);
    EXPECT_EQ(root.properties[0].value.integer, -4);
    ASSERT_EQ(root.children.size(), 2u);

    const FormObject& image = root.children[0];
    EXPECT_EQ(image.className, "TImage");
    EXPECT_EQ(image.name, "MainImage");
    EXPECT_EQ(image.flags, 3);
    EXPECT_EQ(image.position, 2);
    EXPECT_TRUE(image.properties.empty());
    // The panel must land inside the image and not beside it, which depends on the two 00 bytes
    // after its property being taken as its own two list ends.
    ASSERT_EQ(image.children.size(), 1u);
    EXPECT_EQ(image.children[0].name, "Inner");
    ASSERT_EQ(image.children[0].properties.size(), 1u);
    EXPECT_EQ(image.children[0].properties[0].value.type, ValueType::False);

    const FormObject& frame = root.children[1];
    EXPECT_EQ(frame.flags, 4);
    EXPECT_EQ(frame.className, "TFrame");
    EXPECT_EQ(frame.name, "");
    EXPECT_TRUE(frame.children.empty());

    // Writing the tree gives the input bytes again, so flags, position and the empty frame name
    // survive in both directions.
    EXPECT_EQ(vcl::WriteForm(root), form);
}

// Builds the tree shared by the round trip and truncation tests. Some values carry a type the
// writer will change, such as Left as Int64 and Caption as LString, so comparing the result needs
// the loose equality of FormValue. The order of the properties matters: the round trip test
// reaches Nested by its index, 21.
FormObject RichTree() {
    FormObject root;
    root.className = "TForm1";
    root.name = "Form1";
    // 300 bytes exceed the 255 that a one-byte length can express, so this text has to be written
    // as an LString.
    const std::string long_ascii(300, 'a');
    // 200 ASCII bytes plus two three-byte characters make 206 bytes, which would fit a short
    // string, but the non-ASCII part calls for UTF8String.
    const std::string long_utf8 = std::string(200, 'b') + "\xec\x98\x81\xec\x96\xb4";
    // The reals probe the conversion between double and the 80-bit format: a fraction with no
    // exact binary form, the smallest subnormal, the lowest finite double, negative zero and NaN.
    // As NaN differs from itself under the built-in comparison, the round trip passes only if
    // FormValue equality treats two NaNs as equal.
    root.properties = {
        {"Left", Int(ValueType::Int64, -4)},
        {"Caption", Text(ValueType::LString, "Velmora Ostrevin ")},
        {"Font.Name", Text(ValueType::String, "MS Sans Serif")},
        {"Long", Text(ValueType::String, long_ascii)},
        {"LongUtf8", Text(ValueType::String, long_utf8)},
        {"Korean", Text(ValueType::String, "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4")},
        {"Wide", Wide(u"a\xd55c\xd83d\xde00")},
        {"Ratio", Real(ValueType::Extended, 1.0 / 3.0)},
        {"Tiny", Real(ValueType::Extended, 5e-324)},
        {"Huge", Real(ValueType::Extended, -1.7976931348623157e308)},
        {"NegZero", Real(ValueType::Extended, -0.0)},
        {"NaN", Real(ValueType::Extended, std::numeric_limits<double>::quiet_NaN())},
        {"Single", Real(ValueType::Single, -3.25)},
        {"Money", Int(ValueType::Currency, -123456789)},
        {"When", Real(ValueType::Date, 45000.75)},
        {"State", Text(ValueType::Ident, "wsMaximized")},
        {"On", Of(ValueType::True)},
        {"Off", Of(ValueType::False)},
        {"Nothing", Of(ValueType::Nil)},
        {"Style", SetOf({"fsBold"})},
        {"Data", Bin(Bytes(1000, 0x5a))},
        {"Nested", ListOf({ListOf({Int(ValueType::Int8, 1), Text(ValueType::String, "x")}), ListOf({})})},
        {"Columns", Items({{{"Width", Int(ValueType::Int8, 64)}, {"Title.Caption", Text(ValueType::String, "t")}},
                           {}})},
    };
    FormObject child;
    child.className = "TImage";
    child.name = "MainImage";
    // Flag 2 announces a stored position, so it goes together with the position set next. 300 does
    // not fit in an Int8, unlike the position 2 in the fixture above, so a wider integer is
    // needed.
    child.flags = 2;
    child.position = 300;
    child.properties = {{"Picture.Data", Bin(Cat({SS("TGIFImage"), H("03 00 00 00"), R("GIF")}))}};
    FormObject grandchild;
    grandchild.className = "TPanel";
    grandchild.name = "Inner";
    // push_back copies here, so an object must be complete before it is added to its parent; later
    // changes to the local variable would not reach the tree.
    child.children.push_back(grandchild);
    root.children.push_back(child);
    FormObject second;
    second.className = "TTimer";
    second.name = "Timer1";
    second.properties = {{"Interval", Int(ValueType::Int32, 100)}};
    root.children.push_back(second);
    return root;
}

// Writes the tree, reads it back and compares, then alters copies of the tree to show that the
// comparison can fail.
TEST(FormStreamRoundTrip, ReadGivesBackWhatWasWritten) {
    const FormObject tree = RichTree();
    const Bytes bytes = vcl::WriteForm(tree);
    const FormObject back = vcl::ReadForm(bytes.data(), bytes.size());
    EXPECT_TRUE(back == tree);
    // The comparison itself must see a difference deep in the tree.
    FormObject changed = tree;
    // Index 21 is Nested, and the path leads to the text "x" in its first inner list. Inserting a
    // property before Nested in RichTree shifts this index.
    changed.properties[21].value.list[0].list[1].text = "y";
    EXPECT_FALSE(back == changed);
    // Starting again from the tree leaves the position, 301 instead of 300, as the sole
    // difference.
    changed = tree;
    changed.children[0].position = 301;
    EXPECT_FALSE(back == changed);
}

// The value decides the stored type, whatever type the FormValue carries. The integer cases sit on
// both sides of the limits: 127 stays Int8 while 128 becomes Int16, and 2147483647 stays Int32
// while one more needs Int64. ASCII text is a String up to 255 bytes and an LString from 256; text
// with non-ASCII characters becomes UTF8String even when short.
TEST(FormStreamWrite, IntegersTakeTheSmallestTypeAndTextFollowsOneRule) {
    struct Case {
        FormValue value;
        ValueType written;
    };
    const std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
    const std::vector<Case> cases = {
        {Int(ValueType::Int64, 0), ValueType::Int8},
        {Int(ValueType::Int64, 127), ValueType::Int8},
        {Int(ValueType::Int64, -128), ValueType::Int8},
        {Int(ValueType::Int8, 128), ValueType::Int16},
        {Int(ValueType::Int8, -129), ValueType::Int16},
        {Int(ValueType::Int8, 32767), ValueType::Int16},
        {Int(ValueType::Int8, 32768), ValueType::Int32},
        {Int(ValueType::Int8, -32769), ValueType::Int32},
        {Int(ValueType::Int8, 2147483647), ValueType::Int32},
        {Int(ValueType::Int8, 2147483648), ValueType::Int64},
        {Int(ValueType::Int8, i64min), ValueType::Int64},
        {Text(ValueType::LString, std::string(255, 'q')), ValueType::String},
        {Text(ValueType::String, std::string(256, 'q')), ValueType::LString},
        {Text(ValueType::String, "caf\xc3\xa9"), ValueType::UTF8String},
        {Text(ValueType::UTF8String, "plain"), ValueType::String},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "integer " << c.value.integer << " text size " << c.value.text.size());
        FormObject root;
        root.className = "TX";
        root.properties.push_back({"V", c.value});
        const Bytes bytes = vcl::WriteForm(root);
        const FormObject back = vcl::ReadForm(bytes.data(), bytes.size());
        // got refers into back, so back has to stay alive until the checks are done.
        const FormValue& got = OnlyValue(back);
        EXPECT_EQ(got.type, c.written);
        EXPECT_EQ(got.integer, c.value.integer);
        EXPECT_EQ(got.text, c.value.text);
    }
}

// Each case adds one defect to a tree that could otherwise be written, so the exception can be put
// down to that defect.
TEST(FormStreamWrite, RefusesWhatCannotBeStored) {
    struct Case {
        const char* name;
        FormObject tree;
    };
    auto base = [] {
        FormObject o;
        o.className = "TX";
        return o;
    };
    std::vector<Case> cases;
    {
        FormObject o = base();
        o.className.clear();
        cases.push_back({"empty class name", o});
    }
    {
        FormObject o = base();
        // The class name's length is the first byte of an object, and 0xF0 characters would make
        // that byte look like a flags prefix to the reader.
        o.className = std::string(0xF0, 'C');
        cases.push_back({"class name that reads as a flags prefix", o});
    }
    {
        FormObject o = base();
        // Names have a one-byte length, so 255 bytes is the longest that fits.
        o.name = std::string(256, 'n');
        cases.push_back({"object name over 255 bytes", o});
    }
    {
        FormObject o = base();
        o.properties.push_back({std::string(256, 'p'), Of(ValueType::True)});
        cases.push_back({"property name over 255 bytes", o});
    }
    {
        FormObject o = base();
        // A zero length byte in place of a property name ends the property list, so an empty name
        // would be read as that end.
        o.properties.push_back({"", Of(ValueType::True)});
        cases.push_back({"empty property name", o});
    }
    {
        FormObject o = base();
        o.properties.push_back({"V", Of(ValueType::Null)});
        cases.push_back({"null value", o});
    }
    {
        FormObject o = base();
        // A set ends at a zero length byte too, so an empty element would cut the set short.
        o.properties.push_back({"V", SetOf({""})});
        cases.push_back({"empty set element", o});
    }
    {
        FormObject o = base();
        // One empty list wrapped kMaxFormDepth times gives kMaxFormDepth + 1 nested lists, and the
        // root object counts as a further level.
        FormValue v = ListOf({});
        for (int i = 0; i < vcl::kMaxFormDepth; ++i) v = ListOf({v});
        o.properties.push_back({"V", v});
        cases.push_back({"lists nested too deeply", o});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(vcl::WriteForm(c.tree), vcl::Exception);
    }
}

// Nesting right at the limit is accepted; one level more is refused by both
// sides, so whatever the writer emits the reader takes.
TEST(FormStreamLimits, NestingDepthAgreesBetweenWriterAndReader) {
    // Builds from the innermost object outwards: each pass moves the chain so far into a new
    // parent, which then takes its place. The result has depth objects including the root, so
    // depth 1 is a lone object.
    auto chain = [](int depth) {
        FormObject o;
        o.className = "TX";
        for (int i = 1; i < depth; ++i) {
            FormObject parent;
            parent.className = "TX";
            parent.children.push_back(std::move(o));
            o = std::move(parent);
        }
        return o;
    };
    const Bytes ok = vcl::WriteForm(chain(vcl::kMaxFormDepth));
    EXPECT_NO_THROW(vcl::ReadForm(ok.data(), ok.size()));
    EXPECT_THROW(vcl::WriteForm(chain(vcl::kMaxFormDepth + 1)), vcl::Exception);

    FormObject lists;
    lists.className = "TX";
    FormValue v = ListOf({});
    // Starting at 2 accounts for the root and the innermost list that already exists, so root and
    // lists together reach the limit exactly.
    for (int i = 2; i < vcl::kMaxFormDepth; ++i) v = ListOf({v});  // root + 63 lists
    lists.properties.push_back({"V", v});
    const Bytes deepList = vcl::WriteForm(lists);
    EXPECT_NO_THROW(vcl::ReadForm(deepList.data(), deepList.size()));
}

// Tries each proper prefix, from no bytes to one byte short. An exception of another type is not
// caught here and fails the test. The message is left open because it varies with the cut: inside
// the signature it is a format error, right after it a stream error.
TEST(FormStreamRead, EveryTruncationIsAReadError) {
    const Bytes full = vcl::WriteForm(RichTree());
    for (std::size_t n = 0; n < full.size(); ++n) {
        try {
            vcl::ReadForm(full.data(), n);
            ADD_FAILURE() << "prefix of " << n << " bytes was accepted";
        } catch (const vcl::EReadError&) {
        }
    }
}

TEST(FormStreamRead, MalformedInputsRaiseReadErrorWithTheirMessage) {
    const std::string streamError = "Stream read error";
    const std::string invalidFormat = "Invalid stream format";
    const std::string invalidValue = "Invalid property value";
    // Makes raw bytes by hand because WriteForm refuses trees this deep. Each repeated block opens
    // an object with no properties, and the zeros at the end close the child lists from the inside
    // out.
    auto objects = [](int depth) {
        Bytes b = R("TPF0");
        const Bytes one = Cat({SS("TX"), SS(""), H("00")});
        for (int i = 0; i < depth; ++i) b.insert(b.end(), one.begin(), one.end());
        b.insert(b.end(), static_cast<std::size_t>(depth), 0);
        return b;
    };
    // 01 opens a list and 00 closes it. The root takes one level, so lists(kMaxFormDepth) is
    // already one too deep.
    auto lists = [](int depth) {
        Bytes v;
        for (int i = 0; i < depth; ++i) v.push_back(0x01);
        for (int i = 0; i < depth; ++i) v.push_back(0x00);
        return FormWithValue(v);
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // The huge counts must be checked against the bytes left before memory is reserved or data is
    // read. The wide count 0x80000000 also tests the arithmetic: doubled to bytes in 32 bits it
    // wraps to 0 and would seem to fit. In the negative position case 02 ff is Int8 -1. The cases
    // with 200000 levels need the depth check during descent, since recursing that far first could
    // exhaust the stack.
    const std::vector<Case> cases = {
        {"empty", {}, invalidFormat},
        {"short signature", R("TPF"), invalidFormat},
        {"wrong signature", Cat({R("TPF1"), SS("TX"), SS("x"), H("00 00")}), invalidFormat},
        {"signature only", R("TPF0"), streamError},
        {"empty class name", Cat({R("TPF0"), SS(""), SS("x"), H("00 00")}), invalidFormat},
        {"trailing byte", Cat({FormWithValue(H("09")), H("00")}), invalidFormat},
        {"second root object", Cat({FormWithValue(H("09")), SS("TX"), SS("y"), H("00 00")}), invalidFormat},
        {"unknown type byte", FormWithValue(H("15")), invalidValue},
        {"type byte 0xff", FormWithValue(H("ff")), invalidValue},
        {"null as a value", FormWithValue(H("00")), invalidValue},
        {"huge lstring", FormWithValue(H("0c ff ff ff ff 41")), streamError},
        {"huge utf8 string", FormWithValue(H("14 00 00 00 80 41")), streamError},
        {"huge binary", FormWithValue(H("0a ff ff ff 7f 00 00")), streamError},
        {"wide count overflowing as bytes", FormWithValue(H("12 00 00 00 80 41 00")), streamError},
        {"wide count one unit too many", FormWithValue(H("12 05 00 00 00 41 00 42 00")), streamError},
        {"short string past the end", Cat({R("TPF0"), SS("TX"), H("ff 41")}), streamError},
        {"collection item without list marker", FormWithValue(Cat({H("0e"), SS("Width"), H("09 00 00")})),
         invalidFormat},
        {"position of text type", Cat({R("TPF0"), H("f2 06 01 41"), SS("TX"), SS("x"), H("00 00")}),
         invalidValue},
        {"negative position", Cat({R("TPF0"), H("f2 02 ff"), SS("TX"), SS("x"), H("00 00")}), invalidValue},
        {"objects nested one too deep", objects(vcl::kMaxFormDepth + 1), invalidFormat},
        {"lists nested one too deep", lists(vcl::kMaxFormDepth), invalidFormat},
        {"lists nested far too deep", lists(200000), invalidFormat},
        {"objects nested far too deep", objects(200000), invalidFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            vcl::ReadForm(c.bytes.data(), c.bytes.size());
            ADD_FAILURE() << "accepted";
        } catch (const vcl::EReadError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // The same depths one level shallower are fine.
    const Bytes okObjects = objects(vcl::kMaxFormDepth);
    EXPECT_NO_THROW(vcl::ReadForm(okObjects.data(), okObjects.size()));
    const Bytes okLists = lists(vcl::kMaxFormDepth - 1);
    EXPECT_NO_THROW(vcl::ReadForm(okLists.data(), okLists.size()));
}

}  // namespace
