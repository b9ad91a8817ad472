#pragma once
#include <span>
#include <string_view>

namespace kvr {

// One file of the interface, compiled into the program.
struct EmbeddedDocument {
    std::string_view path;  // from the root, e.g. "/index.html"
    std::string_view mime_type;
    std::span<const unsigned char> bytes;
};

// Every embedded interface file.
std::span<const EmbeddedDocument> embedded_documents();
// The document at a path, or nullptr.
const EmbeddedDocument* find_embedded_document(std::string_view path);

}  // namespace kvr
