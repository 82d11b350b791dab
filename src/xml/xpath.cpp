/*
 * Evaluates an XPath expression in the document of a scope node and holds the result. Selection
 * has Qualify() add a prefix to the expression if NeedsPrefix() asks for it, then runs an
 * Evaluation, which registers the scope's namespaces and indexes IDs if the expression seems to
 * call id(). The Evaluation also watches allocations: a failure stops libxml2 early and discards
 * the result.
 */
#include "xml/xpath.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include <libxml/valid.h>
#include <libxml/xpathInternals.h>

#include "xml/allocation.h"
#include "xml/text.h"

namespace tessel::xml {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    return std::min(text.find_first_not_of(kBlanks, at), text.size());
}

// Each byte from 0x80 up counts, so names in UTF-8 pass whole without being decoded; whether XML
// allows the character is not checked.
bool StartsName(char c) {
    constexpr unsigned char kFirstNonAscii = 0x80;
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           static_cast<unsigned char>(c) >= kFirstNonAscii;
}

// The length of the name without a colon that `text` starts with; 0 when there is none.
std::size_t NameLength(std::string_view text) {
    if (text.empty() || !StartsName(text.front()))
        return 0;
    const auto continuesName = [](char c) {
        return StartsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    };
    return static_cast<std::size_t>(std::ranges::find_if_not(text, continuesName) - text.begin());
}

// Where the element name without a prefix, or the star, starts in the step that `text` starts with.
// Nothing when the step tests for anything else.
std::optional<std::size_t> FindElementTest(std::string_view text) {
    std::size_t start = SkipBlanks(text, 0);
    std::string_view name;
    std::string_view rest;
    const auto readName = [&] {
        name = text.substr(start, NameLength(text.substr(start)));
        rest = text.substr(SkipBlanks(text, start + name.size()));
    };

    readName();
    if (constexpr std::string_view kAfterAxis = "::"; rest.starts_with(kAfterAxis)) {
        if (name == "attribute" || name == "namespace")
            return std::nullopt;
        // For child::b the rest is ::b, so the name starts at 8 - 3 + 2 = 7.
        start = SkipBlanks(text, text.size() - rest.size() + kAfterAxis.size());
        readName();
    }
    // After a slash, b and * qualify; text(), p:b, @id, a dot and another slash do not. In //b it
    // is therefore the second slash that leads to b.
    const bool isTest =
        name.empty() ? rest.starts_with('*') : !rest.starts_with('(') && !rest.starts_with(':');
    return isTest ? std::optional(start) : std::nullopt;
}

// The terminated expression with `prefix` before each element test that follows a slash.
Buffer<char> Qualify(std::string_view expression, std::string_view prefix) {
    const auto slashes = static_cast<std::size_t>(std::ranges::count(expression, '/'));
    // Each slash brings at most one prefix and colon, and one byte is for the terminator: /a/b
    // with prefix n takes 4 + 2 * 2 + 1 = 9 for /n:a/n:b.
    auto qualified = Buffer<char>::Zeroed(expression.size() + slashes * (prefix.size() + 1) + 1);
    if (!qualified)
        return qualified;

    char* out = qualified.data();
    const auto write = [&](std::string_view text) { out += text.copy(out, text.size()); };
    const auto pass = [&](std::size_t length) {
        write(expression.substr(0, length));
        expression.remove_prefix(std::min(length, expression.size()));
    };
    while (!expression.empty()) {
        const char c = expression.front();
        pass(1);
        if (c == '"' || c == '\'') {
            // Literals are copied whole, so a slash inside one adds no prefix. Without a closing
            // quote find() gives npos, and the rest is copied.
            pass(expression.find(c));
            pass(1);
        } else if (const auto test = c == '/' ? FindElementTest(expression) : std::nullopt) {
            pass(*test);
            write(prefix);
            write(":");
        }
    }
    return qualified;
}

// Whether the element declares namespaces and the text of none of their prefixes occurs in the
// expression. The default namespace's is empty, and so occurs in all.
bool NeedsPrefix(const xmlNs* declarations, const char* expression) {
    for (const xmlNs* ns = declarations; ns; ns = ns->next) {
        if (!ns->prefix || std::strstr(expression, FromXml(ns->prefix)))
            return false;
    }
    return declarations != nullptr;
}

bool CallsIdFunction(std::string_view expression) {
    constexpr std::string_view kName = "id";
    // Only text is compared, so a longer function name that ends in id matches too, as does a
    // literal; that costs no more than an index that goes unused.
    for (std::size_t at = 0; (at = expression.find(kName, at)) != std::string_view::npos;) {
        at = SkipBlanks(expression, at + kName.size());
        if (expression.substr(at).starts_with('('))
            return true;
    }
    return false;
}

// One evaluation, which ends early when memory runs out.
class Evaluation final : AllocationWatch {
public:
    explicit Evaluation(xmlDoc* document) : m_document(document) {
        m_context.reset(xmlXPathNewContext(document));
    }
    ~Evaluation() override { ForgetIds(m_document); }

    auto Run(const xmlNs* declarations, const char* expression) {
        std::unique_ptr<xmlXPathObject, Calls<xmlXPathFreeObject>> result;
        // libxml2 takes a null URI as a request to remove the prefix, so an empty one is passed
        // instead.
        for (const xmlNs* ns = declarations; ns && !Failed(); ns = ns->next)
            xmlXPathRegisterNs(m_context.get(), ns->prefix, ns->href ? ns->href : ToXml(""));
        if (!Failed() && (!CallsIdFunction(expression) || IndexIds()))
            result.reset(xmlXPathEvalExpression(ToXml(expression), m_context.get()));
        // An evaluation cut short may still have given a result, perhaps a partial one.
        if (Failed())
            result.reset();
        return result;
    }

private:
    void OnFailure() override {
        // A limit of 0 means none to libxml2, so both become 1: the count has then reached the
        // limit, and the next counted operation fails. The context is null while it is still being
        // created.
        if (m_context)
            m_context->opLimit = m_context->opCount = 1;
    }

    bool IndexIds() {
        xmlNode* top = AsNode(m_document);
        for (xmlNode* node = top; node; node = Next(node, top)) {
            for (xmlAttr* attribute = FirstAttribute(node); attribute;
                 attribute = attribute->next) {
                if (!IsElement(node) || xmlIsID(m_document, node, attribute) != 1)
                    continue;
                const auto id = TextOf(AsNode(attribute));
                if (!id || Failed())
                    return false;
                // The first attribute keeps an ID that occurs twice. Should memory run out here,
                // the next round or Run() notices.
                xmlAddID(nullptr, m_document, ToXml(*id), attribute);
            }
        }
        return true;
    }

    xmlDoc* m_document;
    std::unique_ptr<xmlXPathContext, Calls<xmlXPathFreeContext>> m_context;
};

}  // namespace

Selection::Selection(const xmlNode* scope, const char* expression) {
    Buffer<char> qualified;
    // True only if there is a declaration and each one has a prefix, so the first prefix is not
    // null below.
    if (NeedsPrefix(scope->nsDef, expression)) {
        qualified = Qualify(expression, FromXml(scope->nsDef->prefix));
        expression = qualified.data();
    }
    if (expression)
        m_result = Evaluation(scope->doc).Run(scope->nsDef, expression);
}

std::span<xmlNode* const> Selection::Nodes() const {
    // A number, string or boolean as result has no node set, and so selects nothing.
    const xmlNodeSet* set = m_result ? m_result->nodesetval : nullptr;
    if (!set)
        return {};
    return {set->nodeTab, static_cast<std::size_t>(set->nodeNr)};
}

void ForgetIds(xmlDoc* document) {
    // Nulling the pointers lets this run again and keeps xmlFreeDoc() from freeing the tables a
    // second time.
    xmlFreeIDTable(static_cast<xmlIDTable*>(std::exchange(document->ids, nullptr)));
    xmlFreeRefTable(static_cast<xmlRefTable*>(std::exchange(document->refs, nullptr)));
}

}  // namespace tessel::xml
