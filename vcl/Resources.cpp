/*
 * Holds the resource table in a function-local static, so it exists even when a static initialiser
 * elsewhere fills it first. FindResource returns the first match as a pointer into that table,
 * which the next SetResourceTable makes invalid.
 */
#include "vcl/Resources.h"

#include <cctype>

namespace vcl {

namespace {
std::vector<TResource>& Table() {
    static std::vector<TResource> table;
    return table;
}
bool SameText(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    // Both texts must end together, so "ICON" does not match "ICONS".
    return i == a.size() && !b[i];
}
}  // namespace

void SetResourceTable(std::vector<TResource> table) {
    Table() = std::move(table);
}

const std::vector<TResource>& ResourceTable() {
    return Table();
}

const TResource* FindResource(int type, const std::string& name) {
    for (const TResource& r : Table())
        if (r.type == type && SameText(name, r.name)) return &r;
    return nullptr;
}

}  // namespace vcl
