/*
 * Tests the compiler from form text to binary forms at two levels. The first tests call
 * formc::ParseFormText in process and inspect the resulting FormObject tree, the lookup of picture
 * files and the line given in syntax errors. The last ones run the formc program through the shell
 * and judge it by exit status, error output and output file. Files are created in a temporary
 * folder that lives as long as its TempDir object.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/FormTestUtil.h"
#include "tools/formc/FormText.h"
#include "vcl/FormStream.h"

using namespace formtest;
using vcl::FormObject;
using vcl::FormValue;
using vcl::ValueType;
namespace fs = std::filesystem;

namespace {

// Owns a freshly made folder and deletes it with its contents on destruction. Copying is disabled
// because two owners would remove the same folder, the first while the second may still use it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "formtest-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so tmpl holds the real folder
        // name only after this call.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        // With an error_code, remove_all reports a filesystem error there instead of throwing out
        // of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    // A subfolder in name must exist already, as opening a stream does not create it. The
    // temporary stream is closed at the end of its statement, so the file is complete when the
    // path is returned.
    fs::path Write(const std::string& name, const std::string& content) const {
        const fs::path p = path_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    fs::path path_;
};

// Gives the first property of that name, as a reference into o. A missing name throws, so a
// misspelt or lost property fails the test instead of comparing against a default.
const FormValue& Prop(const FormObject& o, const std::string& name) {
    for (const auto& p : o.properties)
        if (p.name == name) return p.value;
    throw std::runtime_error("no property " + name);
}

// The picture file holds bytes of every value, NUL and high bytes included.
std::string PictureBytes() {
    // 6 + 256 makes 262 bytes, more than one length byte can express, so the size check further
    // down also covers the second byte.
    std::string s = "GIF89a";
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
}

// Quoted parts and # character codes written side by side form one string, a doubled quote stands
// for one quote, and + carries the string to the next line. $ marks hexadecimal, in numbers as in
// character codes.
const char* kForm = R"(object Form1: TForm1
  Left = -4
  Top = $10
  Width = 1283
  Big = -$8000000000000000
  Caption = 'Velmora Ostrevin '
  Hint = 'it''s'#13#10'two' +
    ' lines'#$41
  Korean = '한국어'#$D55C
  Emoji = #$D83D#$DE00
  Scale = -1.5e2
  Font.Style = []
  Font.Other = [fsBold, fsItalic]
  WindowState = wsMaximized
  OldCreateOrder = False
  Enabled = true
  Display = nil
  Owner = Form1.ShowPanel
  Items = (1 'x' (True) -2)
  Columns = <
    item
      Width = 64
    end
    item
    end>
  object MainImage: TImage
    Picture.Data = {TGIFImage 'pic.gif'}
  end
  object ShockwaveFlash1: TShockwaveFlash
    ControlData = {
      4F5646
      43 01}
  end
  inherited Save: TSaveDialog [3]
  end
  inline TFrame
  end
end
)";

// Parses the sample form, checks its values by name and its children by index, and finally sends
// the tree through the binary writer and reader.
TEST(FormText, CompilesEveryKindOfValue) {
    TempDir dir;
    dir.Write("pic.gif", PictureBytes());
    formc::FormTextOptions options;
    options.baseDir = dir.path().string();
    const FormObject root = formc::ParseFormText(kForm, options);

    EXPECT_EQ(root.name, "Form1");
    EXPECT_EQ(root.className, "TForm1");
    EXPECT_EQ(root.flags, 0);

    struct IntCase {
        const char* name;
        std::int64_t value;
    };
    // Big is the lowest 64-bit integer. Its magnitude, 0x8000000000000000, is one more than the
    // largest positive value, so the sign has to be considered when the range is checked.
    for (const IntCase& c : {IntCase{"Left", -4}, IntCase{"Top", 16}, IntCase{"Width", 1283},
                             IntCase{"Big", std::numeric_limits<std::int64_t>::min()}}) {
        SCOPED_TRACE(c.name);
        // Asks for some integer type, not a particular width, since the writer picks the stored
        // width from the value anyway.
        EXPECT_TRUE(Prop(root, c.name).IsInteger());
        EXPECT_EQ(Prop(root, c.name).integer, c.value);
    }
    struct TextCase {
        const char* name;
        ValueType type;
        std::string text;
    };
    // In Hint the pieces join to it's, CR LF, two, then " lines" from the next source line and A
    // from #$41. In Emoji the codes D83D and DE00 are a surrogate pair and must merge into one
    // four-byte UTF-8 character, not be encoded separately.
    for (const TextCase& c : {
             TextCase{"Caption", ValueType::String, "Velmora Ostrevin "},
             TextCase{"Hint", ValueType::String, "it's\r\ntwo linesA"},
             TextCase{"Korean", ValueType::String, "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4\xed\x95\x9c"},
             TextCase{"Emoji", ValueType::String, "\xf0\x9f\x98\x80"},
             TextCase{"WindowState", ValueType::Ident, "wsMaximized"},
             TextCase{"Owner", ValueType::Ident, "Form1.ShowPanel"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Prop(root, c.name).type, c.type);
        EXPECT_EQ(Prop(root, c.name).text, c.text);
    }
    EXPECT_EQ(Prop(root, "Scale").type, ValueType::Extended);
    // -1.5e2 is -150, which a double holds exactly, so comparing for equality is sound.
    EXPECT_EQ(Prop(root, "Scale").real, -150.0);
    EXPECT_EQ(Prop(root, "Font.Style").type, ValueType::Set);
    EXPECT_TRUE(Prop(root, "Font.Style").set.empty());
    EXPECT_EQ(Prop(root, "Font.Other").set, (std::vector<std::string>{"fsBold", "fsItalic"}));
    EXPECT_EQ(Prop(root, "OldCreateOrder").type, ValueType::False);
    EXPECT_EQ(Prop(root, "Enabled").type, ValueType::True);
    EXPECT_EQ(Prop(root, "Display").type, ValueType::Nil);

    const FormValue& items = Prop(root, "Items");
    ASSERT_EQ(items.type, ValueType::List);
    ASSERT_EQ(items.list.size(), 4u);
    EXPECT_EQ(items.list[0].integer, 1);
    EXPECT_EQ(items.list[1].text, "x");
    ASSERT_EQ(items.list[2].list.size(), 1u);
    EXPECT_EQ(items.list[2].list[0].type, ValueType::True);
    EXPECT_EQ(items.list[3].integer, -2);

    const FormValue& columns = Prop(root, "Columns");
    ASSERT_EQ(columns.type, ValueType::Collection);
    ASSERT_EQ(columns.items.size(), 2u);
    ASSERT_EQ(columns.items[0].size(), 1u);
    EXPECT_EQ(columns.items[0][0].name, "Width");
    EXPECT_EQ(columns.items[0][0].value.integer, 64);
    EXPECT_TRUE(columns.items[1].empty());

    ASSERT_EQ(root.children.size(), 4u);
    const FormObject& image = root.children[0];
    EXPECT_EQ(image.name, "MainImage");
    EXPECT_EQ(image.className, "TImage");
    const std::string pic = PictureBytes();
    // The data is the class name as a short string, a four-byte little-endian size and the file's
    // bytes. For 262, or 0x106, the size bytes are 06 01 00 00.
    const Bytes expectedPicture =
        Cat({SS("TGIFImage"), Bytes{static_cast<std::uint8_t>(pic.size()), static_cast<std::uint8_t>(pic.size() >> 8), 0, 0},
             R(pic)});
    EXPECT_EQ(Prop(image, "Picture.Data").type, ValueType::Binary);
    EXPECT_EQ(Prop(image, "Picture.Data").bytes, expectedPicture);
    // The 14 extra bytes are 1 for the name length, 9 for TGIFImage and 4 for the size.
    EXPECT_EQ(Prop(image, "Picture.Data").bytes.size(), pic.size() + 14);

    // The hex digits continue across the line break and the space, up to the closing brace.
    EXPECT_EQ(Prop(root.children[1], "ControlData").bytes, H("4F 56 46 43 01"));

    // inherited contributes flag 1 and the [3] flag 2, which marks the position as present.
    EXPECT_EQ(root.children[2].flags, 1 | 2);
    EXPECT_EQ(root.children[2].position, 3);
    EXPECT_EQ(root.children[2].name, "Save");
    // inline gives flag 4. With no colon the single word is taken as the class, and the name stays
    // empty.
    EXPECT_EQ(root.children[3].flags, 4);
    EXPECT_EQ(root.children[3].className, "TFrame");
    EXPECT_EQ(root.children[3].name, "");

    // What the compiler emits reads back as the parsed tree, and non-ASCII
    // text comes back as the same UTF-8.
    const Bytes binary = vcl::WriteForm(root);
    const FormObject back = vcl::ReadForm(binary.data(), binary.size());
    EXPECT_TRUE(back == root);
    EXPECT_EQ(Prop(back, "Korean").text, Prop(root, "Korean").text);
}

// The same picture is reached from two base folders and by absolute path. The absolute case sets a
// base folder that should not exist, so it passes only if the base is not put in front. The last
// case splits the braces' content over two lines.
TEST(FormText, PictureFileIsFoundThroughTheBaseFolderOrAnAbsolutePath) {
    TempDir dir;
    fs::create_directory(dir.path() / "pics");
    dir.Write("pics/a.gif", "AAAA");
    const std::string absolute = (dir.path() / "pics" / "a.gif").string();
    struct Case {
        std::string text;
        std::string baseDir;
    };
    const std::vector<Case> cases = {
        {"object F: TF\n P = {TGIFImage 'a.gif'}\nend\n", (dir.path() / "pics").string()},
        {"object F: TF\n P = {TGIFImage 'pics/a.gif'}\nend\n", dir.path().string()},
        {"object F: TF\n P = {TGIFImage '" + absolute + "'}\nend\n", "/nonexistent"},
        {"object F: TF\n P = { TGIFImage\n   'a.gif' }\nend\n", (dir.path() / "pics").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        formc::FormTextOptions options;
        options.baseDir = c.baseDir;
        const FormObject root = formc::ParseFormText(c.text, options);
        EXPECT_EQ(Prop(root, "P").bytes, Cat({SS("TGIFImage"), H("04 00 00 00"), R("AAAA")}));
    }
}

// Lines count from 1 and belong to the spot where parsing fails: for a missing value that is the
// next line, where end stands instead. Constructs left open or incomplete point to their start, so
// the odd hex digits in {0102 030} report 2 although the block ends on 3, and the unclosed inner
// object reports the line it opens on.
TEST(FormText, ErrorsNameTheSourceAndLine) {
    TempDir dir;
    struct Case {
        const char* text;
        int line;
    };
    const std::vector<Case> cases = {
        {"object F: TF\n  A = 1\n  B = 'open\nend\n", 3},
        {"object F: TF\n  A 1\nend\n", 2},
        {"object F: TF\n  A = \nend\n", 3},
        {"object F: TF\n  A = {0102\n 030}\nend\n", 2},
        {"object F: TF\n  A = {01 0G}\nend\n", 2},
        {"object F: TF\n  A = {TGIFImage 'missing.gif'}\nend\n", 2},
        {"object F: TF\n  A = 'x' +\n  1\nend\n", 3},
        {"object F: TF\n  A = 99999999999999999999\nend\n", 2},
        {"object F: TF\n  A = [a b]\nend\n", 2},
        {"object F: TF\n  A = (1 2\n", 2},
        {"object F: TF\n  A = <\n  B = 1\n  >\nend\n", 3},
        {"object F: TF\n  A = 1 ? 2\nend\n", 2},
        {"object F: TF\n  object G: TG\n    A = 1\n", 2},
        {"object F: TF\nend\nend\n", 3},
        {"thing F: TF\nend\n", 1},
        {"object F: TF\n  A = 12abc\nend\n", 2},
        {"object F: TF\n  A = #\nend\n", 2},
        {"object F: TF\n  A = '\xff\xfe'\nend\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        formc::FormTextOptions options;
        // The text comes from memory, so this name serves as the label in messages; no such file
        // is created here.
        options.sourceName = "Main.dfm";
        options.baseDir = dir.path().string();
        try {
            formc::ParseFormText(c.text, options);
            ADD_FAILURE() << "accepted";
        } catch (const formc::EFormSyntaxError& e) {
            EXPECT_EQ(e.Line(), c.line);
            // rfind with position 0 can match only at the start, so this checks that the message
            // begins with source name and line.
            EXPECT_EQ(e.Message().rfind("Main.dfm:" + std::to_string(c.line) + ": ", 0), 0u) << e.Message();
        }
    }
}

// Both texts also stop without closing anything, so an error is due in either case. What matters
// is that it arrives as an exception and that 100000 levels do not overflow the stack.
TEST(FormText, DeepNestingIsAnErrorNotACrash) {
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "object A: TA\n";
    std::string lists = "object F: TF\n A = ";
    lists += std::string(100000, '(');
    for (const std::string& text : {objects, lists}) {
        EXPECT_THROW(formc::ParseFormText(text, {}), formc::EFormSyntaxError);
    }
}

// --------------------------------------------------------------- formc

struct FormcRun {
    // The raw result of std::system, whose encoding depends on the platform; the tests compare it
    // with 0 and nothing else.
    int status;
    std::string stderrText;
};

// args goes to the shell as it is, so callers put their paths in single quotes, and a path
// containing such a quote would break the command. std::system waits for the program to end, so
// errFile is complete when it is read, and 2> empties it at the start of each run.
FormcRun RunFormc(const std::string& args, const fs::path& errFile) {
    const std::string cmd = std::string("'") + FORMC_PATH + "' " + args + " 2>'" + errFile.string() + "'";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(errFile);
    return {rc, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

// Binary mode keeps NUL and line end bytes unchanged. A file that cannot be opened gives an empty
// string, which ReadForm then rejects.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two pictures share a name but not their content, so the compiled bytes show which folder was
// used. Without an option it is the input file's folder; --base-dir wins even though a picture
// also lies beside the input.
TEST(Formc, CompilesWithPicturesBesideTheInputOrUnderBaseDir) {
    TempDir dir;
    fs::create_directory(dir.path() / "forms");
    fs::create_directory(dir.path() / "art");
    dir.Write("forms/pic.gif", "near");
    dir.Write("art/pic.gif", "far!");
    const fs::path input = dir.Write("forms/Main.dfm", "object Form1: TForm1\n  P = {TGIFImage 'pic.gif'}\nend\n");
    const fs::path output = dir.path() / "Main.bin";
    const fs::path err = dir.path() / "err.txt";

    struct Case {
        std::string extra;
        std::string content;
    };
    for (const Case& c : {Case{"", "near"}, Case{"--base-dir '" + (dir.path() / "art").string() + "'", "far!"}}) {
        SCOPED_TRACE(c.extra);
        const FormcRun r = RunFormc("'" + input.string() + "' '" + output.string() + "' " + c.extra, err);
        // Both runs write to the same output path, so after a failed second run the file could
        // still hold the first result; stopping here avoids judging that.
        ASSERT_EQ(r.status, 0) << r.stderrText;
        const std::string bin = Slurp(output);
        const FormObject root = vcl::ReadForm(reinterpret_cast<const std::uint8_t*>(bin.data()), bin.size());
        EXPECT_EQ(root.name, "Form1");
        EXPECT_EQ(Prop(root, "P").bytes, Cat({SS("TGIFImage"), H("04 00 00 00"), R(c.content)}));
    }
}

// The string opened on the third line is not closed there, so the message must start its position
// with the input path as passed and :3:. The failed compile must leave no output file behind.
TEST(Formc, FailsWithFileAndLineAndLeavesNoOutput) {
    TempDir dir;
    const fs::path input = dir.Write("Bad.dfm", "object Form1: TForm1\n  Left = 1\n  Top = 'x\nend\n");
    const fs::path output = dir.path() / "Bad.bin";
    const fs::path err = dir.path() / "err.txt";
    const FormcRun r = RunFormc("'" + input.string() + "' '" + output.string() + "'", err);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.stderrText.find(input.string() + ":3: "), std::string::npos) << r.stderrText;
    EXPECT_FALSE(fs::exists(output));

    // Leaving out the output path has to end with a nonzero status and a usage text on standard
    // error.
    const FormcRun usage = RunFormc("'" + input.string() + "'", err);
    EXPECT_NE(usage.status, 0);
    EXPECT_NE(usage.stderrText.find("usage"), std::string::npos);
}

}  // namespace
