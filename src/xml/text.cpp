#include "xml/text.h"

#include <cstring>
#include <string_view>

#include <libxml/chvalid.h>
#include <libxml/entities.h>

#include <tessel/string_converter.h>

#include "platform/utf.h"

namespace tessel::xml {
namespace {

std::string_view View(const xmlChar* text) {
    return text ? FromXml(text) : "";
}

// The length of the run of XML characters that `text` starts with.
std::size_t LegalLength(std::string_view text) {
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t length = text.size() - rest.size();
        if (const char32_t code = platform::TakeCodePoint(rest); !xmlIsCharQ(code))
            return length;
    }
    return text.size();
}

void ForEachLegalFragment(std::string_view text, auto take) {
    for (;;) {
        const std::size_t length = LegalLength(text);
        take(text.substr(0, length));
        if (length == text.size())
            return;
        if (const auto byte = static_cast<unsigned char>(text[length]); byte >= ' ')
            platform::PutCodePoint<char>(byte, [&](char unit) { take({&unit, 1}); });
        text.remove_prefix(length + 1);
    }
}

// Gives `take` the text of each node below `top`; empty for those that have none. Only entities
// cost recursion, and parsing has bounded how deep they nest.
template <class Take>
void ForEachTextFragment(const xmlNode* top, Take take) {
    for (const xmlNode* node = top->children; node;) {
        const bool isText = node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
        take(View(isText ? node->content : nullptr));
        if (node->type == XML_ENTITY_REF_NODE) {
            if (xmlEntity* entity = xmlGetDocEntity(node->doc, node->name))
                ForEachTextFragment(AsNode(entity), take);
        }
        node = isText ? NextOutside(node, top) : Next(node, top);
    }
}

// The two passes that join the fragments of a text, which `forEach` hands out.
std::size_t Measure(auto forEach) {
    std::size_t length = 0;
    forEach([&](std::string_view fragment) { length += fragment.size(); });
    return length;
}

void Join(auto forEach, char* out) {
    forEach([&](std::string_view fragment) { out += fragment.copy(out, fragment.size()); });
    *out = 0;
}

// A string that was made from `source` has failed when it alone is empty.
template <class String>
std::optional<String> Checked(String result, const auto* source) {
    if (result.IsEmpty() && source && *source != 0)
        return std::nullopt;
    return result;
}

std::optional<CCA_String> StringOf(const xmlChar* text) {
    return Checked(CCA_String(FromXml(text)), text);
}

struct Escape {
    const char* character;
    const char* reference;
};

// Ampersands are references already, as libxml2 reads them.
constexpr Escape kDefaultEscapes[] = {
    {"<", "&#60;"}, {"\t", "&#9;"}, {"\n", "&#10;"}, {"\r", "&#13;"}};

std::optional<CCA_String> ReplaceEscapes(const xmlChar* value, const char* Escape::*from,
                                         const char* Escape::*to) {
    auto text = StringOf(value);
    for (const Escape& escape : kDefaultEscapes) {
        if (text && std::strstr(*text, escape.*from) &&
            text->Replace(escape.*from, escape.*to) == 0)
            return std::nullopt;
    }
    return text;
}

std::optional<CCA_String> TextBelow(const xmlNode* top) {
    const auto fragments = [&](auto take) { ForEachTextFragment(top, take); };
    const auto length = CheckedCast<int>(Measure(fragments));
    CCA_String text;
    if (length == 0)
        return text;
    char* out = length ? text.GetBuffer(*length) : nullptr;
    if (!out)
        return std::nullopt;
    Join(fragments, out);
    text.ReleaseBuffer(*length);
    return text;
}

TextPtr Release(Buffer<char> text) {
    return TextPtr(reinterpret_cast<xmlChar*>(text.Release()));
}

}  // namespace

TextPtr CopyText(const xmlChar* text) {
    return Release(Buffer<char>::CopyOf({FromXml(text), View(text).size() + 1}));
}

TextPtr LegalText(const char* text) {
    const auto fragments = [&](auto take) { ForEachLegalFragment(text, take); };
    auto legal = Buffer<char>::Allocate(Measure(fragments) + 1);
    if (legal)
        Join(fragments, legal.data());
    return Release(std::move(legal));
}

std::optional<CCA_String> TextOf(const xmlNode* node) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_DOCUMENT_NODE:
            return TextBelow(node);
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return StringOf(node->content);
        case XML_ENTITY_REF_NODE: {
            xmlEntity* entity = xmlGetDocEntity(node->doc, node->name);
            return entity ? TextBelow(AsNode(entity)) : CCA_String();
        }
        case XML_ATTRIBUTE_DECL:
            return ReplaceEscapes(reinterpret_cast<const xmlAttribute*>(node)->defaultValue,
                                  &Escape::reference, &Escape::character);
        case XML_NAMESPACE_DECL:
            return StringOf(reinterpret_cast<const xmlNs*>(node)->href);
        default:
            return CCA_String();
    }
}

std::size_t CountTextFragments(const xmlNode* node) {
    std::size_t count = 0;
    ForEachTextFragment(node, [&](std::string_view) { ++count; });
    return count;
}

std::optional<CCA_String> EscapeDefault(const xmlChar* value) {
    return ReplaceEscapes(value, &Escape::character, &Escape::reference);
}

std::optional<CCA_WString> Utf8ToWide(const char* text) {
    return Checked(CCA_StringConverter::utf8_to_unicode(text), text);
}

std::optional<CCA_String> WideToUtf8(const CA_WChar* text) {
    return Checked(CCA_StringConverter::unicode_to_utf8(text), text);
}

std::optional<CCA_WString> LocalToWide(const char* text) {
    return Checked(CCA_StringConverter::local_to_unicode(text), text);
}

std::optional<CCA_String> WideToLocal(const CA_WChar* text) {
    return Checked(CCA_StringConverter::unicode_to_local(text), text);
}

}  // namespace tessel::xml
