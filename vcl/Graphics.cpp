/*
 * Keeps one process-wide list of picture classes and searches it backwards, so a class added later
 * hides an earlier one with the same name or extension. Lookups return a pointer into the list's
 * own storage, so it must be used before the next Add or Remove.
 */
#include "vcl/Graphics.h"

#include <algorithm>

namespace vcl {

TFileFormatsList& TFileFormatsList::Instance() {
    static TFileFormatsList list;
    return list;
}

void TFileFormatsList::Add(const std::string& className, const std::string& extension, GraphicFactory factory) {
    entries_.push_back({className, extension, std::move(factory)});
}

const GraphicFactory* TFileFormatsList::FindClassName(const std::string& className) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->className == className) return &it->factory;
    return nullptr;
}

const GraphicFactory* TFileFormatsList::FindExt(const std::string& extension) const {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    // Both sides are lowered, so "JPG" finds "jpg"; a leading dot is not stripped and has to match
    // as registered.
    const std::string want = lower(extension);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (lower(it->extension) == want) return &it->factory;
    return nullptr;
}

void TFileFormatsList::Remove(const std::string& className) {
    std::erase_if(entries_, [&](const Entry& e) { return e.className == className; });
}

}  // namespace vcl
