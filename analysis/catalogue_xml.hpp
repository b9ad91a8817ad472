#pragma once
#include <functional>
#include <string_view>

namespace kvr {

// What the catalogue reader wants from the XML document, in document order.
struct CatalogueVisitor {
    // The leading text of a FileExtension element.
    std::function<void(std::string_view text)> on_extensions;
    // The leading texts of a Codec element's first Code, Name and Url children (untrimmed,
    // empty when absent) and whether its nearest Media ancestor has Type="audio".
    std::function<void(std::string_view code, std::string_view name, std::string_view url,
                       bool audio)>
        on_codec;
};

// Walks a UTF-8 XML document and calls the visitor for every FileExtension and Codec element.
// Returns false when the document is not well-formed XML, declares a document type or has
// other than one root element; the calls made before that must then be discarded.
bool visit_catalogue_xml(std::string_view text, const CatalogueVisitor& visitor);

}  // namespace kvr
