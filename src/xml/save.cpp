#include "xml/save.h"

#include <algorithm>
#include <span>
#include <string_view>

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>

#include "platform/code_page.h"
#include "xml/allocation.h"
#include "xml/namespaces.h"
#include "xml/parse.h"

namespace tessel::xml {
namespace {

int OnWrite(void* writer, const char* text, int size) {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text),
                          static_cast<std::size_t>(size));
    return Write(*static_cast<ICA_StreamWriter*>(writer), bytes) ? size : -1;
}

// Null for an encoding that is not known.
xmlOutputBuffer* OpenOutput(ICA_StreamWriter& writer, const char* encoding) {
    xmlCharEncodingHandler* encoder = encoding ? xmlFindCharEncodingHandler(encoding) : nullptr;
    if (encoding && !encoder)
        return nullptr;
    xmlOutputBuffer* output = xmlOutputBufferCreateIO(OnWrite, nullptr, &writer, encoder);
    if (!output && encoder)
        xmlCharEncCloseFunc(encoder);
    return output;
}

bool CanSpell(const xmlChar* text, const char* encoding) {
    const std::string_view view = text ? FromXml(text) : "";
    if (std::ranges::all_of(view, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    constexpr std::size_t kMostBytesPerByte = 4;
    const auto room = Buffer<std::byte>::Allocate(view.size() * kMostBytesPerByte);
    return room && platform::ConvertEncoding("UTF-8", encoding, std::as_bytes(std::span(view)),
                                             room.span());
}

// libxml2 writes a character that the encoding lacks as a reference, which only text and values
// can hold: a name, a comment or an instruction would be saved so that nobody could read it.
bool CanSpellMarkup(const Store& store, const char* encoding) {
    if (!encoding || xmlStrcasecmp(ToXml(encoding), ToXml("UTF-8")) == 0)
        return true;
    const auto canSpellPrefix = [&](const xmlNs* ns) {
        return !ns || CanSpell(ns->prefix, encoding);
    };
    xmlNode* top = AsNode(store.Document());
    for (const xmlNode* node = top; node; node = Next(node, top)) {
        if (node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE) {
            if (!CanSpell(node->content, encoding) ||
                (node->type == XML_PI_NODE && !CanSpell(node->name, encoding)))
                return false;
        }
        if (!IsElement(node))
            continue;
        if (!CanSpell(node->name, encoding) || !canSpellPrefix(node->ns))
            return false;
        for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
            if (!canSpellPrefix(ns))
                return false;
        }
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            if (!CanSpell(attribute->name, encoding) || !canSpellPrefix(attribute->ns))
                return false;
        }
    }
    return true;
}

// libxml2's functions that dump to memory return the text so far when they fail on the way. Only
// closing an output buffer tells, which `saveAndClose` does.
WriterPtr Collect(const Store& store, const char* encoding, auto saveAndClose) {
    WriterPtr text(ICA_StreamWriter::CreateMemoryStreamWriter());
    // The declarations that moved names need are in the text, and leave the tree with this.
    SavingDeclarations declarations;
    if (!text || !declarations.Add(store) || !CanSpellMarkup(store, encoding))
        return nullptr;
    const AllocationWatch watch;
    xmlOutputBuffer* output = OpenOutput(*text, encoding);
    if (!output || !saveAndClose(output) || watch.Failed() || text->GetSize() == 0)
        return nullptr;
    return text;
}

// How deep elements nest below `top`, counted without recursion.
std::size_t DepthBelow(const xmlNode* top) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    for (const xmlNode* node = top; node;) {
        if (IsOrWasElement(node))
            deepest = std::max(deepest, depth);
        if (node->children && Next(node, top) == node->children) {
            node = node->children;
            ++depth;
            continue;
        }
        while (node != top && !node->next) {
            node = node->parent;
            --depth;
        }
        node = node == top ? nullptr : node->next;
    }
    return deepest;
}

WriterPtr Canonicalise(const Store& store) {
    // libxml2 takes about 150 bytes of stack for each level on x86-64 and 270 on arm64, and at this
    // depth the whole of canonical saving fits in 150 KiB on either.
    constexpr std::size_t kDeepest = 500;
    if (DepthBelow(AsNode(store.Document())) > kDeepest)
        return nullptr;
    return Collect(store, nullptr, [&](xmlOutputBuffer* output) {
        constexpr int kWithComments = 0;
        const int saved = xmlC14NDocSaveTo(store.Document(), nullptr, XML_C14N_1_0, nullptr,
                                           kWithComments, output);
        return xmlOutputBufferClose(output) >= 0 && saved >= 0;
    });
}

}  // namespace

WriterPtr Serialise(const Store& store, const char* encoding) {
    if (!encoding || *encoding == 0)
        encoding = FromXml(store.Document()->encoding);
    return Collect(store, encoding, [&](xmlOutputBuffer* output) {
        return xmlSaveFileTo(output, store.Document(), encoding) >= 0;
    });
}

WriterPtr SerialiseCanonical(const Store& store) {
    const xmlDtd* dtd = store.Document()->intSubset;
    if (!dtd || (!dtd->entities && !dtd->attributes))
        return Canonicalise(store);

    // The canonical form has no DTD, so what that declares is first written out in a copy.
    const WriterPtr text = Serialise(store, "UTF-8");
    const ReaderPtr reader = text ? DetachToReader(*text) : nullptr;
    const Store::Ptr expanded = reader ? ParseExpanded(*reader) : nullptr;
    return expanded ? Canonicalise(*expanded) : nullptr;
}

}  // namespace tessel::xml
