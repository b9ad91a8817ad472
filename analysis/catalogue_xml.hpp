#pragma once
#include <functional>
#include <string_view>

namespace kvr {

// One Codec element's texts. An entry names either a codec id (Code) or MediaInfo's format
// name (Format, with an optional Profile that narrows it).
struct CodecElement {
    std::string_view code;
    std::string_view name;
    std::string_view url;
    std::string_view format;
    std::string_view profile;
    bool audio = false;
};

// What the catalogue reader wants from the XML document, in document order.
struct CatalogueVisitor {
    // The leading text of a FileExtension element.
    std::function<void(std::string_view text)> on_extensions;
    // The leading texts of a Codec element's first Code, Name, Url, Format and Profile children
    // (untrimmed, empty when absent) and whether its nearest Media ancestor has Type="audio".
    std::function<void(const CodecElement& codec)> on_codec;
};

// Walks a UTF-8 XML document and calls the visitor for every FileExtension and Codec element.
// Returns false when the document is not well-formed XML, declares a document type or has
// other than one root element; the calls made before that must then be discarded.
bool visit_catalogue_xml(std::string_view text, const CatalogueVisitor& visitor);

}  // namespace kvr
