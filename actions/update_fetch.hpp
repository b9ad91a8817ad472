#pragma once
#include <expected>
#include <string>

namespace kvr {

// The check_for_update command: GETs the address and answers the body as text. Blocks.
std::expected<std::string, std::string> check_for_update(const std::string& url);

}  // namespace kvr
