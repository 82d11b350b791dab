#include "xml/parse.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "foundation/stream_util.h"
#include "xml/allocation.h"
#include "xml/entity_budget.h"
#include "xml/text.h"
#include "xml/tree.h"
#include "xml/xpath.h"

namespace tessel::xml {
namespace {

// How many slots of the parser's tables an attribute and a namespace take.
constexpr int kSlotsPerAttribute = 5;
constexpr int kSlotsPerNamespace = 2;

// libxml2 compares every attribute of a tag with every other, and likewise namespaces. It does so
// for the defaults of a DTD too, which cost a tag no text.
constexpr int kMostAttributes = 4096;
constexpr std::uintptr_t kMostDefaults = 128;

void BlankControlBytes(std::span<std::uint8_t> bytes) {
    for (std::uint8_t& byte : bytes) {
        const bool isLegal = (byte >= ' ') | (byte == '\t') | (byte == '\n') | (byte == '\r');
        byte = isLegal ? byte : ' ';
    }
}

// Whether a tag in `markup` may have too many attributes, each of which needs an equals sign.
bool HasCrowdedTag(const char* markup) {
    for (const char* tag = std::strchr(markup, '<'); tag; tag = std::strchr(tag + 1, '<')) {
        if (std::count(tag + 1, tag + 1 + std::strcspn(tag + 1, "<"), '=') > kMostAttributes)
            return true;
    }
    return false;
}

// libxml2 reports a limit as it does damage, and then takes the rest of the text for markup. Most
// limits share their code with damage, so only the message tells.
bool ReportsLimit(const xmlError& error) {
    const std::string_view message = error.message ? error.message : "";
    for (const char* words : {"too big found", "too long", "Huge input lookup"}) {
        if (message.find(words) != std::string_view::npos)
            return true;
    }
    return error.code == XML_ERR_NO_MEMORY || error.code == XML_ERR_ENTITY_LOOP;
}

// One run of libxml2's parser, with the callbacks that feed it and keep it within bounds.
class Parser final : AllocationWatch {
public:
    enum class Mode { Repair, ApplyDefaults };

    Parser(ICA_StreamReader& reader, Mode mode)
        : m_reader(reader), m_mode(mode), m_budget(RemainingBytes(reader)) {}
    ~Parser() override { xmlHashFree(m_defaultCounts, nullptr); }

    DocPtr Run() {
        xmlKeepBlanksDefault(1);
        m_context.reset(xmlNewParserCtxt());
        if (!m_context)
            return nullptr;
        // This drops the defaults that a host gave libxml2, which could have it load external
        // entities. It also admits texts of over 10 MB, such as an image in Base64, at the price of
        // libxml2's limits on nesting and entities, for which the callbacks stand in.
        m_context->options = XML_PARSE_HUGE;
        m_context->_private = this;
        m_context->sax->serror = OnError;
        m_context->sax->internalSubset = OnDtdStart;
        m_context->sax->externalSubset = OnDtdEnd;
        m_context->sax->entityDecl = OnEntityDeclaration;
        m_context->sax->attributeDecl = OnAttributeDeclaration;
        m_context->sax->getEntity = OnEntity;
        m_context->sax->getParameterEntity = OnParameterEntity;
        m_context->sax->startElementNs = OnElement;

        DocPtr document(xmlCtxtReadIO(m_context.get(), CA_XmlInputRead, nullptr, this, nullptr,
                                      nullptr, XML_PARSE_RECOVER));
        const bool isUsable = m_mode == Mode::Repair || m_context->wellFormed;
        // Recovery reads on past bytes that are not UTF-8, and keeps them as they are.
        if (document && m_hasBadEncoding && !MendEncoding(document.get()))
            return nullptr;
        return isUsable && !IsAbandoned() ? std::move(document) : nullptr;
    }

private:
    // The content of an entity has a context of its own, which inherits `_private`.
    static xmlParserCtxt& ContextOf(void* user) { return *static_cast<xmlParserCtxt*>(user); }
    static Parser& Of(void* user) { return *static_cast<Parser*>(ContextOf(user)._private); }

    bool IsAbandoned() const { return m_abandoned || Failed(); }

    // The table of attributes doubles, so it may have room for twice as many as there are.
    bool IsTooCrowded() const {
        return m_context->maxatts > 2 * (kMostAttributes + 1) * kSlotsPerAttribute ||
               m_context->nsNr > kMostAttributes * kSlotsPerNamespace;
    }

    // Counts one more default of an element, and tells whether it may have that many.
    bool CountDefault(const xmlChar* element) {
        if (!m_defaultCounts)
            m_defaultCounts = xmlHashCreate(0);
        const auto count =
            reinterpret_cast<std::uintptr_t>(xmlHashLookup(m_defaultCounts, element));
        return count < kMostDefaults &&
               xmlHashUpdateEntry(m_defaultCounts, element, reinterpret_cast<void*>(count + 1),
                                  nullptr) == 0;
    }

    bool SpendOnDefault(const xmlChar* const* slots) {
        constexpr int kName = 0;
        constexpr int kPrefix = 1;
        constexpr int kValue = 3;
        const int markup =
            xmlStrlen(slots[kPrefix]) + xmlStrlen(slots[kName]) + xmlStrlen(ToXml(" =''"));
        return m_budget.Spend(static_cast<std::uint64_t>(markup)) &&
               m_budget.SpendOnText(m_context->myDoc, FromXml(slots[kValue]));
    }

    static void Abandon(void* user) {
        Of(user).m_abandoned = true;
        xmlParserCtxt& context = ContextOf(user);
        // In the DTD, a parser that is only told to end spins on the next blank for ever. In a tag,
        // one that is stopped outright goes on to read the input that this frees.
        if (context.inSubset != 0)
            xmlStopParser(&context);
        context.instate = XML_PARSER_EOF;
        context.disableSAX = 1;
        context.wellFormed = 0;
    }

    // Recovery goes on past any number of errors, and each message is far longer than its cause.
    static void OnError(void* user, xmlError* error) {
        constexpr int kMostMessages = 100;
        Of(user).m_hasBadEncoding |= error->code == XML_ERR_INVALID_CHAR;
        if (int& messages = Of(user).m_messages; messages < kMostMessages && error->message) {
            ++messages;
            const auto print = error->level == XML_ERR_WARNING ? xmlParserWarning : xmlParserError;
            print(user, "%s", error->message);
        }
        if (ReportsLimit(*error))
            Abandon(user);
    }

    static int CA_XmlInputRead(void* self, char* buffer, int wanted) {
        auto& parser = *static_cast<Parser*>(self);
        parser.m_abandoned |= parser.IsTooCrowded();
        if (parser.IsAbandoned())
            return 0;
        const std::span bytes(
            reinterpret_cast<std::uint8_t*>(buffer),
            std::min(static_cast<unsigned int>(wanted), RemainingBytes(parser.m_reader)));
        if (!Read(parser.m_reader, bytes)) {
            parser.m_abandoned = true;
            return 0;
        }
        BlankControlBytes(bytes);
        return static_cast<int>(bytes.size());
    }

    // Within the DTD, libxml2's own limits hold.
    static void OnDtdStart(void* user, const xmlChar* name, const xmlChar* publicId,
                           const xmlChar* systemId) {
        ContextOf(user).options &= ~XML_PARSE_HUGE;
        xmlSAX2InternalSubset(user, name, publicId, systemId);
    }

    // In place of the callback that would load the DTD's external part.
    static void OnDtdEnd(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
        ContextOf(user).options |= XML_PARSE_HUGE;
    }

    // An entity's content is parsed from memory, with no read at which to look at its tags.
    static void OnEntityDeclaration(void* user, const xmlChar* name, int type,
                                    const xmlChar* publicId, const xmlChar* systemId,
                                    xmlChar* content) {
        xmlSAX2EntityDecl(user, name, type, publicId, systemId, content);
        if (type == XML_INTERNAL_GENERAL_ENTITY && content && HasCrowdedTag(FromXml(content)))
            Abandon(user);
    }

    static void OnAttributeDeclaration(void* user, const xmlChar* element, const xmlChar* name,
                                       int type, int use, const xmlChar* defaultValue,
                                       xmlEnumeration* values) {
        const auto escaped = defaultValue ? EscapeDefault(defaultValue) : std::nullopt;
        xmlSAX2AttributeDecl(user, element, name, type, use, escaped ? ToXml(*escaped) : nullptr,
                             values);
        if (defaultValue && (!escaped || !Of(user).CountDefault(element)))
            Abandon(user);
    }

    // A reference in the document's body pays for all that is nested in it, before libxml2 looks.
    static xmlEntity* OnEntity(void* user, const xmlChar* name) {
        xmlEntity* entity = xmlSAX2GetEntity(user, name);
        const xmlParserCtxt& context = ContextOf(user);
        if (!entity || context.inSubset != 0 || context.depth > 0)
            return entity;
        if (!Of(user).IsAbandoned() && Of(user).m_budget.SpendOn(*entity))
            return entity;
        Abandon(user);
        return nullptr;
    }

    static xmlEntity* OnParameterEntity(void* user, const xmlChar* name) {
        xmlEntity* entity = xmlSAX2GetParameterEntity(user, name);
        if (!entity || Of(user).m_budget.Spend(static_cast<std::uint64_t>(entity->length)))
            return entity;
        Abandon(user);
        return nullptr;
    }

    static void OnElement(void* user, const xmlChar* name, const xmlChar* prefix,
                          const xmlChar* href, int namespaceCount, const xmlChar** namespaces,
                          int attributeCount, int defaultedCount, const xmlChar** attributes) {
        if (static_cast<unsigned int>(ContextOf(user).nameNr) > xmlParserMaxDepth)
            return Abandon(user);
        // A DTD can give an element a namespace declaration by default, which each of them copies.
        if (ContextOf(user).attsDefault) {
            const auto prefixesAndHrefs = static_cast<std::size_t>(namespaceCount) * 2;
            for (const xmlChar* text : std::span(namespaces, prefixesAndHrefs)) {
                if (!Of(user).m_budget.Spend(static_cast<std::uint64_t>(xmlStrlen(text))))
                    return Abandon(user);
            }
        }
        // The defaults come last, and libxml2 leaves out as many as it is told of.
        if (Of(user).m_mode == Mode::ApplyDefaults) {
            for (; defaultedCount > 0; --defaultedCount) {
                if (!Of(user).SpendOnDefault(attributes + (attributeCount - defaultedCount) *
                                                              kSlotsPerAttribute))
                    return Abandon(user);
            }
        }
        xmlSAX2StartElementNs(user, name, prefix, href, namespaceCount, namespaces, attributeCount,
                              defaultedCount, attributes);
    }

    // The parser goes on with dead pointers when one of these blocks cannot grow.
    std::size_t BytesInUse(const void* block) const override {
        if (!m_context || m_context->inputNr == 0)
            return 0;
        if (block == m_context->attallocs)
            return static_cast<std::size_t>(m_context->maxatts / kSlotsPerAttribute) * sizeof(int);
        if (const xmlParserInputBuffer* input = m_context->inputTab[0]->buf) {
            for (xmlBuf* buffer : {input->buffer, input->raw}) {
                if (block == xmlBufContent(buffer))
                    return xmlBufUse(buffer) + 1;
            }
        }
        return 0;
    }

    ICA_StreamReader& m_reader;
    Mode m_mode;
    EntityBudget m_budget;
    bool m_abandoned = false;
    bool m_hasBadEncoding = false;
    int m_messages = 0;
    // Its entries are numbers, not pointers.
    xmlHashTable* m_defaultCounts = nullptr;
    std::unique_ptr<xmlParserCtxt, Calls<xmlFreeParserCtxt>> m_context;
};

// A reference has its entity for a child, through which some XPath axes get back to the start of
// the document and circle for ever. Whatever needs the entity finds it by name.
void CutReferences(xmlNode* top) {
    for (xmlNode* node = top->children; node; node = Next(node, top)) {
        if (node->type == XML_ENTITY_REF_NODE)
            node->children = node->last = nullptr;
    }
}

// libxml2 joins the fragments of an attribute's value in quadratic time whenever XPath or canonical
// saving reads it, so a value of many fragments is joined once and for all.
bool FlattenFragmentedAttributes(xmlNode* top) {
    constexpr std::size_t kMostFragments = 64;
    for (xmlNode* node = top; node; node = Next(node, top)) {
        for (xmlAttr* attribute = FirstAttribute(node); attribute; attribute = attribute->next) {
            if (CountTextFragments(AsNode(attribute)) > kMostFragments &&
                !FlattenAttribute(attribute))
                return false;
        }
    }
    return true;
}

bool TameEntities(xmlDoc* document) {
    if (!document->intSubset || !document->intSubset->entities)
        return true;
    for (xmlNode* declared = document->intSubset->children; declared; declared = declared->next) {
        if (declared->type == XML_ENTITY_DECL)
            CutReferences(declared);
    }
    CutReferences(AsNode(document));
    return FlattenFragmentedAttributes(AsNode(document));
}

bool LiesTooDeep(const xmlNode* node) {
    unsigned int depth = 0;
    while (IsElement(node = node->parent))
        ++depth;
    return depth > xmlParserMaxDepth + 1;
}

// Entities within entities could nest elements deeper than libxml2's recursion can follow.
bool ExpandReferences(xmlNode* top) {
    for (xmlNode* node = top; node;) {
        if (node->type != XML_ENTITY_REF_NODE) {
            node = Next(node, top);
            continue;
        }
        const xmlEntity* entity = xmlGetDocEntity(node->doc, node->name);
        if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY || LiesTooDeep(node) ||
            !CopyEntityAfter(node))
            return false;
        FreeTree(std::exchange(node, Next(node, top)));
    }
    return true;
}

Store::Ptr ParseIn(Parser::Mode mode, ICA_StreamReader& reader) {
    Store::Ptr store = Store::Create(Parser(reader, mode).Run());
    if (!store || !xmlDocGetRootElement(store->Document()))
        return nullptr;
    ForgetIds(store->Document());
    return TameEntities(store->Document()) ? std::move(store) : nullptr;
}

}  // namespace

Store::Ptr Parse(ICA_StreamReader& reader) {
    return ParseIn(Parser::Mode::Repair, reader);
}

Store::Ptr ParseExpanded(ICA_StreamReader& reader) {
    Store::Ptr store = ParseIn(Parser::Mode::ApplyDefaults, reader);
    return store && ExpandReferences(AsNode(store->Document())) ? std::move(store) : nullptr;
}

}  // namespace tessel::xml
