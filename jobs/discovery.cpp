#include "jobs/discovery.hpp"

namespace kvr {

std::vector<std::string> media_extensions() { return {}; }

}  // namespace kvr
