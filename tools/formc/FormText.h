// The readable text form of a designed window ("object Form1: TForm1 ...
// end"), parsed into the tree that the binary form format stores.
#pragma once

#include <string>

#include "vcl/FormStream.h"
#include "vcl/SysUtils.h"

namespace formc {

// A fault in the text form. The message reads "source:line: what"; Line()
// gives the line (from 1) on its own.
class EFormSyntaxError : public vcl::EReadError {
public:
    EFormSyntaxError(std::string message, int line) : vcl::EReadError(std::move(message)), line_(line) {}
    const char* ClassName() const override { return "EFormSyntaxError"; }
    int Line() const { return line_; }

private:
    int line_;
};

struct FormTextOptions {
    // Named in error messages.
    std::string sourceName = "<form>";
    // Folder against which picture file references ({CLASS 'file'}) are
    // resolved; empty means the working folder. An absolute file name is
    // taken as it is.
    std::string baseDir;
};

// Parses one root object and nothing but blanks after it.
//
// Values: integers (decimal or $hex, optionally negative) in the smallest
// integer type; numbers with a point or an exponent as Extended; strings of
// quoted parts ('it''s') and character codes (#13, #$0D), joined with + even
// across lines, stored as 8-bit UTF-8 text; True/False as the boolean types,
// nil as Nil, other (dotted) identifiers as Ident; [a, b] sets; ( ... ) lists;
// { hex } binary; < item ... end > collections. A binary value written
// {CLASSNAME 'file'} holds the class name as a short string, the file's size
// as a 32-bit little-endian count and the file's bytes: the stored form of a
// picture.
vcl::FormObject ParseFormText(const std::string& text, const FormTextOptions& options);

}  // namespace formc
