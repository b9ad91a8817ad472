#pragma once
#include <string>
#include <vector>

namespace kvr {

// The media_extensions command: the extensions scanned when the user chose none.
std::vector<std::string> media_extensions();

}  // namespace kvr
