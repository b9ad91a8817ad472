#include "analysis/catalogue_xml.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/text_utils.hpp"

namespace kvr {

namespace {

// pugixml is lenient: it takes unknown entities, stray ampersands, several root elements and
// document type declarations. Escapes are left raw here and decoded (and checked) below, and
// the document's shape is checked after parsing.
constexpr unsigned k_parse_options = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                                     pugi::parse_ws_pcdata | pugi::parse_doctype | pugi::parse_eol |
                                     pugi::parse_wconv_attribute | pugi::parse_declaration;

std::string_view local_name(const char* name) {
    std::string_view text(name);
    const auto colon = text.find(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

bool is_xml_char(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// One reference after its "&", up to and including ";": appends its character; false when it
// is not a predefined entity or a valid character reference.
bool decode_reference(std::string_view body, std::string& out) {
    if (body == "amp")
        out += '&';
    else if (body == "lt")
        out += '<';
    else if (body == "gt")
        out += '>';
    else if (body == "quot")
        out += '"';
    else if (body == "apos")
        out += '\'';
    else if (body.starts_with('#')) {
        body.remove_prefix(1);
        const bool hex = body.starts_with('x');
        if (hex) body.remove_prefix(1);
        if (body.empty()) return false;
        std::uint32_t value = 0;
        for (const char c : body) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            if (value > 0x10FFFF) return false;
        }
        if (!is_xml_char(value)) return false;
        append_utf8(out, static_cast<char32_t>(value));
    } else {
        return false;
    }
    return true;
}

// Character data with its references decoded; nothing when a "&" starts no valid reference.
std::optional<std::string> decode_text(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const auto amp = raw.find('&', i);
        out.append(raw.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
        if (amp == std::string_view::npos) break;
        const auto semicolon = raw.find(';', amp + 1);
        if (semicolon == std::string_view::npos) return std::nullopt;
        if (!decode_reference(raw.substr(amp + 1, semicolon - amp - 1), out)) return std::nullopt;
        i = semicolon + 1;
    }
    return out;
}

bool is_xml_space_only(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The element's leading text: its first child and the text nodes right behind it, when that
// child is text; empty when the element is empty or starts with anything else.
std::string leading_text(const pugi::xml_node& element) {
    std::string text;
    for (auto node = element.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_cdata) {
            text += node.value();
        } else if (node.type() == pugi::node_pcdata) {
            text += decode_text(node.value()).value_or("");
        } else {
            break;
        }
    }
    return text;
}

// Checks what pugixml lets through in one node.
bool node_is_well_formed(const pugi::xml_node& node) {
    switch (node.type()) {
        case pugi::node_element: {
            std::set<std::string_view> names;
            for (const auto& attribute : node.attributes()) {
                if (!names.insert(attribute.name()).second) return false;
                const std::string_view value = attribute.value();
                if (value.find('<') != std::string_view::npos) return false;
                if (!decode_text(value)) return false;
            }
            return true;
        }
        case pugi::node_pcdata: {
            const std::string_view value = node.value();
            return value.find("]]>") == std::string_view::npos && decode_text(value).has_value();
        }
        case pugi::node_comment: {
            const std::string_view value = node.value();
            return value.find("--") == std::string_view::npos && !value.ends_with('-');
        }
        case pugi::node_doctype:
            return false;
        default:
            return true;
    }
}

// The wrapped document: the wrapper holds exactly one element (the real root), and nothing but
// white space, comments and processing instructions beside it.
bool wrapper_is_well_formed(const pugi::xml_document& document) {
    const auto wrapper = document.first_child();
    if (!wrapper || wrapper.next_sibling() || wrapper.type() != pugi::node_element) return false;
    int roots = 0;
    for (const auto& node : wrapper.children()) {
        switch (node.type()) {
            case pugi::node_element:
                ++roots;
                break;
            case pugi::node_pcdata:
                if (!is_xml_space_only(node.value())) return false;
                break;
            case pugi::node_comment:
            case pugi::node_pi:
                break;
            default:
                return false;  // character data, a declaration or a document type
        }
    }
    return roots == 1;
}

// The document without its byte-order mark and XML declaration; nothing when a declaration
// is not closed.
std::optional<std::string_view> strip_declaration(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (text.starts_with("<?xml") && text.size() > 5 &&
        (text[5] == ' ' || text[5] == '\t' || text[5] == '\r' || text[5] == '\n' ||
         text[5] == '?')) {
        const auto end = text.find("?>");
        if (end == std::string_view::npos) return std::nullopt;
        text.remove_prefix(end + 2);
    }
    return text;
}

void visit_codec(const pugi::xml_node& codec, bool audio, const CatalogueVisitor& visitor) {
    static constexpr std::array<std::string_view, 5> k_children{"Code", "Name", "Url", "Format",
                                                                "Profile"};
    std::array<pugi::xml_node, k_children.size()> found;
    for (auto child = codec.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const auto local = local_name(child.name());
        for (std::size_t i = 0; i < k_children.size(); ++i) {
            if (local == k_children[i] && !found[i]) found[i] = child;
        }
    }
    std::array<std::string, k_children.size()> texts;
    for (std::size_t i = 0; i < k_children.size(); ++i) {
        if (found[i]) texts[i] = leading_text(found[i]);
    }
    visitor.on_codec(CodecElement{.code = texts[0],
                                  .name = texts[1],
                                  .url = texts[2],
                                  .format = texts[3],
                                  .profile = texts[4],
                                  .audio = audio});
}

bool is_audio_media(const pugi::xml_node& media) {
    const auto type = media.attribute("Type");
    if (!type) return false;
    const auto value = decode_text(type.value());
    return value && equals_ascii_nocase(*value, "audio");
}

}  // namespace

bool visit_catalogue_xml(std::string_view text, const CatalogueVisitor& visitor) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
    }
    // pugixml drops text outside the root element and takes several roots, so the document
    // is parsed inside a wrapper element, where such text and extra roots stay visible.
    const auto body = strip_declaration(text);
    if (!body) return false;
    std::string wrapped;
    wrapped.reserve(body->size() + 16);
    wrapped.append("<kvr-doc>").append(*body).append("</kvr-doc>");
    pugi::xml_document document;
    const auto result =
        document.load_buffer(wrapped.data(), wrapped.size(), k_parse_options, pugi::encoding_utf8);
    if (!result || !wrapper_is_well_formed(document)) return false;

    // Document order without recursion (a hostile file may nest very deep). `audio_context`
    // holds, per open element, whether its nearest Media ancestor-or-self is an audio one.
    const pugi::xml_node wrapper = document.first_child();
    std::vector<bool> audio_context{false};
    pugi::xml_node node = wrapper.first_child();
    while (node) {
        if (!node_is_well_formed(node)) return false;
        bool own_context = audio_context.back();
        if (node.type() == pugi::node_element) {
            const auto local = local_name(node.name());
            if (local == "Media")
                own_context = is_audio_media(node);
            else if (local == "FileExtension")
                visitor.on_extensions(leading_text(node));
            else if (local == "Codec")
                visit_codec(node, audio_context.back(), visitor);
        }
        if (node.first_child()) {
            audio_context.push_back(own_context);
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            audio_context.pop_back();
            if (node == wrapper) node = pugi::xml_node();
        }
        if (node) node = node.next_sibling();
    }
    return true;
}

}  // namespace kvr
