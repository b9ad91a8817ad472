#pragma once
// JSON type used across the host: member order is kept as inserted, so records and
// replies are written in their fixed order.
#include <nlohmann/json.hpp>

namespace kvr {
using Json = nlohmann::ordered_json;
}  // namespace kvr
