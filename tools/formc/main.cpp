// formc: compiles a text form into the binary form format that the program
// links as its form resource.
//
//   formc INPUT.dfm OUTPUT.bin [--base-dir DIR]
//
// Picture file references in the text form are resolved against DIR, by
// default the folder of INPUT.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/formc/FormText.h"
#include "vcl/FormStream.h"
#include "vcl/SysUtils.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: formc INPUT.dfm OUTPUT.bin [--base-dir DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string baseDir;
    bool haveBaseDir = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--base-dir") {
            if (i + 1 >= argc) return Usage();
            baseDir = argv[++i];
            haveBaseDir = true;
        } else if (arg.rfind("--base-dir=", 0) == 0) {
            baseDir = arg.substr(11);
            haveBaseDir = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return Usage();
    const std::string& input = positional[0];
    const std::string& output = positional[1];

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open the text form\n", input.c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "%s: cannot read the text form\n", input.c_str());
        return 1;
    }

    formc::FormTextOptions options;
    options.sourceName = input;
    options.baseDir = haveBaseDir ? baseDir : vcl::ExtractFileDir(input);

    std::vector<std::uint8_t> binary;
    try {
        const vcl::FormObject root = formc::ParseFormText(text, options);
        binary = vcl::WriteForm(root);
        // What the program will read must read back as what was written.
        if (!(vcl::ReadForm(binary.data(), binary.size()) == root))
            throw vcl::Exception("the binary form does not read back as written");
    } catch (const formc::EFormSyntaxError& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    } catch (const vcl::Exception& e) {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), e.Message().c_str());
        return 1;
    }

    // Written beside the target and renamed over it, so that a failed run
    // never leaves a half-written form for the build to link.
    const std::string temp = output + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(binary.data()), static_cast<std::streamsize>(binary.size()));
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            std::fprintf(stderr, "%s: cannot write the binary form\n", output.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "%s: cannot write the binary form\n", output.c_str());
        return 1;
    }
    return 0;
}
