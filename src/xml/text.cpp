/*
 * Repairs, reads and converts the texts of a libxml2 tree. MendEncoding goes over the tree and
 * then the DTD, and replaces text that is not UTF-8 by what LegalText makes of it; the names of
 * entity references and of declarations are only checked, and a bad one fails the whole document.
 * TextOf reads the text of one node, joining what ForEachTextFragment finds below it. Joined texts
 * take two passes over the same fragments, Measure for the room and Join for the bytes. An empty
 * optional means failure, while an empty string is a valid text.
 */
#include "xml/text.h"

#include <cstring>
#include <memory>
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
    // The length is taken before TakeCodePoint shortens `rest`, so it ends in front of the
    // offending character: "ab\x01c" gives 2. Text that is not UTF-8 ends the run too, as a
    // surrogate is no XML character.
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t length = text.size() - rest.size();
        if (const char32_t code = platform::TakeCodePoint(rest); !xmlIsCharQ(code))
            return length;
    }
    return text.size();
}

// TakeCodePoint gives a lone surrogate for what is not UTF-8, which no UTF-8 can spell.
bool IsIllFormed(char32_t code) {
    return platform::IsHighSurrogate(code) || platform::IsLowSurrogate(code);
}

// Splits at each character that XML forbids. One that is well-formed is dropped, so "a\x01b" gives
// "a" and "b"; one that is ill-formed gives way to the replacement, which takes three bytes, so
// the result can be longer than the source. The last fragment may be empty.
void ForEachLegalFragment(std::string_view text, auto take) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    for (;;) {
        const std::size_t length = LegalLength(text);
        take(text.substr(0, length));
        if (length == text.size())
            return;
        text.remove_prefix(length);
        if (IsIllFormed(platform::TakeCodePoint(text)))
            take(kReplacement);
    }
}

// Only the encoding counts here: "a\x01" passes, although LegalText would drop its second
// character. MendText therefore leaves such a text as it is.
bool IsWellFormed(std::string_view text) {
    while (!text.empty()) {
        if (static_cast<unsigned char>(text.front()) < 0x80)
            text.remove_prefix(1);
        else if (IsIllFormed(platform::TakeCodePoint(text)))
            return false;
    }
    return true;
}

// Replaces a text of a node that is not UTF-8 by one that is, whether the dictionary holds it or
// not: libxml2 frees each text that the dictionary does not own.
template <class Char>
bool MendText(const xmlDoc* document, Char*& text) {
    if (!text || IsWellFormed(View(text)))
        return true;
    // When memory runs out, the node keeps its old text and the caller gets false.
    TextPtr mended = LegalText(FromXml(text));
    if (!mended)
        return false;
    // A string of the dictionary stays where it is, since other nodes may point at it.
    if (!document->dict || xmlDictOwns(document->dict, text) != 1)
        xmlFree(const_cast<xmlChar*>(text));
    text = mended.release();
    return true;
}

// Mends the fields of one node with its namespace declarations and attributes, but not its
// children, which MendTree reaches by itself.
bool MendNode(xmlNode* node) {
    const xmlDoc* document = node->doc;
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_PI_NODE:
            if (!MendText(document, node->name))
                return false;
            break;
        // The names of these nodes are constants of libxml2 that all such nodes share, so only the
        // content is mended.
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
            break;
        case XML_ENTITY_REF_NODE:
            // The name ties the reference to its entity, so it cannot change.
            return IsWellFormed(View(node->name));
        default:
            // The document and the DTD have no text of their own in these fields.
            return true;
    }
    if (!MendText(document, node->content))
        return false;
    for (xmlNs* ns = IsOrWasElement(node) ? node->nsDef : nullptr; ns; ns = ns->next) {
        if (!MendText(document, ns->href) || !MendText(document, ns->prefix))
            return false;
    }
    for (xmlAttr* attribute = FirstAttribute(node); attribute; attribute = attribute->next) {
        if (!MendText(document, attribute->name))
            return false;
        // A value is a list of texts and entity references. A reference with a bad name in it
        // fails the whole node.
        for (xmlNode* fragment = attribute->children; fragment; fragment = fragment->next) {
            if (!MendNode(fragment))
                return false;
        }
    }
    return true;
}

// Stops at the first failure, and what was mended until then stays mended.
bool MendTree(xmlNode* top) {
    for (xmlNode* node = top; node; node = Next(node, top)) {
        if (!MendNode(node))
            return false;
    }
    return true;
}

// Element and notation declarations are passed over, as are the names of all declarations;
// SavesAsUtf8 finds what is wrong in those.
bool MendDeclarations(xmlDtd* dtd) {
    const xmlDoc* document = dtd->doc;
    for (xmlNode* declared = dtd->children; declared; declared = declared->next) {
        if (declared->type == XML_COMMENT_NODE || declared->type == XML_PI_NODE) {
            if (!MendNode(declared))
                return false;
        } else if (declared->type == XML_ATTRIBUTE_DECL) {
            // Declarations begin with the same fields as xmlNode, so the type tells which struct
            // the pointer really leads to.
            auto* attribute = reinterpret_cast<xmlAttribute*>(declared);
            if (!MendText(document, attribute->defaultValue))
                return false;
        } else if (declared->type == XML_ENTITY_DECL) {
            auto* entity = reinterpret_cast<xmlEntity*>(declared);
            if (!MendText(document, entity->content) || !MendText(document, entity->orig))
                return false;
            // The children are the parsed form of the entity's content, held apart from the text
            // above, so both need mending.
            for (xmlNode* child = entity->children; child; child = child->next) {
                if (!MendTree(child))
                    return false;
            }
        }
    }
    return true;
}

// Gives `take` the text of each node below `top`; empty for those that have none. Only entities
// cost recursion, and parsing has bounded how deep they nest.
template <class Take>
void ForEachTextFragment(const xmlNode* top, Take take) {
    for (const xmlNode* node = top->children; node;) {
        const bool isText = node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
        // Nodes without text are handed out as well, because CountTextFragments counts the calls.
        // Joining is not affected by empty fragments.
        take(View(isText ? node->content : nullptr));
        if (node->type == XML_ENTITY_REF_NODE) {
            // The entity is looked up by name. A reference to one that is not declared adds
            // nothing beyond its own empty fragment.
            if (xmlEntity* entity = xmlGetDocEntity(node->doc, node->name))
                ForEachTextFragment(AsNode(entity), take);
        }
        node = isText ? NextOutside(node, top) : Next(node, top);
    }
}

// The two passes that join the fragments of a text, which `forEach` hands out.
std::size_t Measure(auto forEach) {
    // `forEach` must hand out the same fragments here as in Join, which writes without checking
    // the room.
    std::size_t length = 0;
    forEach([&](std::string_view fragment) { length += fragment.size(); });
    return length;
}

// Needs room for the measured length and one more byte for the closing zero.
void Join(auto forEach, char* out) {
    forEach([&](std::string_view fragment) { out += fragment.copy(out, fragment.size()); });
    *out = 0;
}

// A string that was made from `source` has failed when it alone is empty.
template <class String>
std::optional<String> Checked(String result, const auto* source) {
    // A null or empty source cannot fail, whatever the result.
    if (result.IsEmpty() && source && *source != 0)
        return std::nullopt;
    return result;
}

std::optional<CCA_String> StringOf(const xmlChar* text) {
    return Checked(CCA_String(FromXml(text)), text);
}

// ReplaceEscapes takes pointers to these members, so one table serves both directions.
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
        // The text is searched first so that a result of 0 from Replace means failure and not
        // merely that there was nothing to replace. After a failure the function returns at once.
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
    // An empty text is a success and needs no buffer.
    if (length == 0)
        return text;
    // A length that does not fit an int leaves `out` null, and so ends like a lack of memory.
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
    // The added byte is the closing zero: "ab" takes three.
    return Release(Buffer<char>::CopyOf({FromXml(text), View(text).size() + 1}));
}

// Gives back `text` itself when it is sound and leaves `copy` alone. Otherwise the result points
// into `copy` and lives no longer than that. Null for a text that is not null means that no copy
// could be made.
const char* WellFormed(const char* text, TextPtr& copy) {
    if (!text || IsWellFormed(text))
        return text;
    copy = LegalText(text);
    return FromXml(copy.get());
}

// The DTD's tables find declarations by their names, so those cannot change either. What remains
// of the DTD is checked as it would be saved.
bool SavesAsUtf8(xmlDtd* dtd) {
    const std::unique_ptr<xmlBuffer, Calls<xmlBufferFree>> text(xmlBufferCreate());
    return text && xmlNodeDump(text.get(), dtd->doc, reinterpret_cast<xmlNode*>(dtd), 0, 0) >= 0 &&
           IsWellFormed({FromXml(xmlBufferContent(text.get())),
                         static_cast<std::size_t>(xmlBufferLength(text.get()))});
}

bool MendEncoding(xmlDoc* document) {
    xmlDtd* dtd = document->intSubset;
    // The declarations are mended before the DTD is checked, or a default value that can be
    // repaired would fail the document.
    return MendTree(AsNode(document)) && (!dtd || (MendDeclarations(dtd) && SavesAsUtf8(dtd)));
}

// `text` must not be null. The result is null when memory runs out, and an empty string when no
// character is left.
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
            // An entity that is not declared reads as empty, not as a failure.
            return entity ? TextBelow(AsNode(entity)) : CCA_String();
        }
        case XML_ATTRIBUTE_DECL:
            // Undoes EscapeDefault: a stored "a&#60;b" reads as "a<b".
            return ReplaceEscapes(reinterpret_cast<const xmlAttribute*>(node)->defaultValue,
                                  &Escape::reference, &Escape::character);
        // An xmlNs has its type where xmlNode has it but is otherwise another struct, so no other
        // field may be read through `node`.
        case XML_NAMESPACE_DECL:
            return StringOf(reinterpret_cast<const xmlNs*>(node)->href);
        default:
            return CCA_String();
    }
}

// Counts elements and references along with texts. With an entity e that holds the text "z", the
// content x<b>y</b>&e; gives 5: "x", the element, "y", the reference and "z".
std::size_t CountTextFragments(const xmlNode* node) {
    std::size_t count = 0;
    ForEachTextFragment(node, [&](std::string_view) { ++count; });
    return count;
}

// No reference contains a character of the table, so the order of the replacements does not
// matter: "a<b" and a line feed become "a&#60;b&#10;".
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
