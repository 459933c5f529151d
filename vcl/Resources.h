// The named resources linked into the executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

constexpr int RT_RCDATA = 10;
constexpr int RT_GROUP_ICON = 14;

struct TResource {
    int type;
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};

// The table that the executable links in registers itself at start-up; tests
// put a table of their own in its place.
void SetResourceTable(std::vector<TResource> table);
const std::vector<TResource>& ResourceTable();
// Looks a resource up by type and name, the name without regard to case.
const TResource* FindResource(int type, const std::string& name);

}  // namespace vcl
