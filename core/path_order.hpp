#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

// Compares two paths in path order: the root first, then component by component, names by
// their bytes. Repeated or trailing slashes and "." components after the start do not count.
// Negative, zero or positive like strcmp.
int compare_paths(std::string_view a, std::string_view b);

// The name of a path's last component; none when it ends in a root, "." or "..".
std::optional<std::string_view> final_name(std::string_view path);

// Sorts paths in path order and keeps the first of every run of equal ones.
void sort_unique_paths(std::vector<std::string>& paths);

}  // namespace kvr
