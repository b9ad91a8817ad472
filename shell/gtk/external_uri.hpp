#pragma once
#include <expected>
#include <string>

namespace kvr::shell {

// True for a web or mail address (http, https or mailto) that may leave the program.
bool is_external_uri(const char* uri);

// Opens a web or mail address with the user's default program; the failure text otherwise.
std::expected<void, std::string> open_external_uri(const std::string& uri);

}  // namespace kvr::shell
