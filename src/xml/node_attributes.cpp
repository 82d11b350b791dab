// A wrapper's attributes, as text and as typed values.

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/ascii.h"
#include "xml/allocation.h"
#include "xml/namespaces.h"
#include "xml/node.h"
#include "xml/text.h"
#include "xml/tree.h"

namespace tessel {

using namespace xml;

namespace {

// Reads and writes the attributes of the libxml2 element behind a wrapper. The SetAttribute family
// turns its value into UTF-8 text and ends in SetAttribute, while AddAttribute and InsertAttribute
// go through AddAttributeAt, which takes a position. Both paths split the name with Resolve and
// look for an existing attribute with Named before they make one, so that a name is not stored
// twice. Typed queries build on QueryAttribute, which finds the name through FindAttribute, and
// the getters with a fallback build on the queries.
constexpr int kAtEnd = INT_MAX;

// Room for any int, and for any float with four decimals, and a terminator.
using NumberText = std::array<char, 48>;

// The first attribute of an element; complains when there is none.
xmlAttr* ExpectAttributes(const xmlNode* element) {
    // A null element gives null without a message; only an element that has no attributes is
    // reported.
    if (element && !element->properties)
        std::fputs("This node doesn't have attribute.\n", stderr);
    return element ? element->properties : nullptr;
}

// Does not look for an attribute of the same name, so callers must have ruled that out with Named.
// The element stays untouched until the new attribute has its content, and a failure before that
// frees the attribute.
bool NewAttribute(xmlNode* element, int index, xmlNs* ns, const xmlChar* name, const char* value) {
    // Made outside the document, so that neither its dictionary nor its ID table is involved.
    auto attribute = MakeWhole<std::unique_ptr<xmlAttr, Calls<xmlFreeProp>>>(
        [&] { return xmlNewNsProp(nullptr, ns, name, nullptr); });
    if (!attribute)
        return false;
    attribute->doc = element->doc;
    if (!ReplaceContent(AsNode(attribute.get()), value))
        return false;

    // `link` is the pointer to overwrite, either the head of the list or the `next` of the
    // attribute before, so the front needs no special case. With attributes a and b and index 1,
    // it stops at a's `next` and the new one goes between them. An index past the end appends.
    xmlAttr** link = &element->properties;
    for (; *link && index > 0; --index, link = &(*link)->next)
        attribute->prev = *link;
    attribute->parent = element;
    attribute->next = *link;
    if (*link)
        (*link)->prev = attribute.get();
    *link = attribute.release();
    return true;
}

// Names are stored as WellFormed gives them, so they are looked for in that form too.
xmlAttr* HasProp(const xmlNode* element, const char* name) {
    TextPtr copy;
    const char* wellFormed = WellFormed(name, copy);
    // xmlHasProp compares bare names and ignores namespaces. It can also return a declaration from
    // the DTD, cast to xmlAttr, which only its `type` tells apart from a real attribute.
    return wellFormed ? xmlHasProp(element, ToXml(wellFormed)) : nullptr;
}

// Owns nothing: `name` points into the text given to Resolve or into an attribute, which must
// outlive this.
struct AttributeName {
    xmlNs* ns;
    const xmlChar* name;
};

// A prefix that is not in scope stays part of the name. Nothing when memory runs out.
std::optional<AttributeName> Resolve(xmlNode* element, const char* name) {
    int prefixLength = 0;
    // Gives null for a name without a prefix. For "a:b" it gives "b", a pointer into `name`, and a
    // prefix length of 1.
    const xmlChar* localName = xmlSplitQName3(ToXml(name), &prefixLength);
    xmlNs* ns = nullptr;
    if (localName) {
        const CCA_String prefix(name, prefixLength);
        const AllocationWatch watch;
        // Null means either an unknown prefix or a failed allocation, and only the watch tells
        // which. The split gives no empty prefix, so an empty copy means that copying failed.
        ns = xmlSearchNs(element->doc, element, ToXml(prefix));
        if (prefix.IsEmpty() || watch.Failed())
            return std::nullopt;
    }
    // With "a" in scope, "a:b" becomes its namespace and "b"; otherwise it becomes no namespace
    // and "a:b".
    return AttributeName{ns, ns ? localName : ToXml(name)};
}

// The attribute that is saved with the name that `wanted` gives, or null. A name stored whole has
// the meaning that its prefix has there.
xmlAttr* Named(xmlNode* element, AttributeName wanted) {
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        AttributeName stored{attribute->ns, attribute->name};
        // If memory runs out here, the name is compared as it is stored.
        if (!stored.ns && std::strchr(FromXml(stored.name), ':'))
            stored = Resolve(element, FromXml(stored.name)).value_or(stored);
        // Two prefixes bound to the same URI count as one namespace, so the URIs are compared and
        // not the pointers. If either side has no namespace, both must have none.
        const bool sameNamespace = stored.ns && wanted.ns
                                       ? xmlStrEqual(stored.ns->href, wanted.ns->href) != 0
                                       : stored.ns == wanted.ns;
        if (sameNamespace && xmlStrEqual(stored.name, wanted.name))
            return attribute;
    }
    return nullptr;
}

bool StoreAttribute(xmlNode* element, AttributeName wanted, const char* value) {
    xmlAttr* attribute = Named(element, wanted);
    if (!attribute)
        return NewAttribute(element, kAtEnd, wanted.ns, wanted.name, value);
    if (!ReplaceContent(AsNode(attribute), value))
        return false;
    // The attribute takes on the prefix that the caller used. One stored whole, such as "a:b"
    // without a namespace, must stay so, or it would be saved with its prefix twice.
    if (attribute->ns)
        attribute->ns = wanted.ns;
    return true;
}

// Rounds to four decimals and then drops what adds nothing: 1.5 goes from "1.5000" to "1.5", and 2
// from "2.0000" to "2". A tiny negative such as -0.00001 ends as "-0", which becomes "0".
NumberText FormatFloat(float value) {
    constexpr int kDecimals = 4;
    NumberText text{};
    // to_chars ignores the locale, so the point is the same everywhere. The last byte is kept back
    // for the terminator.
    char* end = std::to_chars(text.data(), &text.back(), static_cast<double>(value),
                              std::chars_format::fixed, kDecimals)
                    .ptr;
    std::string_view number(text.data(), end);
    if (number.find('.') != std::string_view::npos)
        number = number.substr(0, number.find_last_not_of('0') + 1);
    if (number.ends_with('.'))
        number.remove_suffix(1);
    text[number.size()] = 0;
    return number == "-0" ? NumberText{'0'} : text;
}

// Reads a point as well as the locale's separator. Nothing when memory runs out.
std::optional<float> ParseFloat(CCA_String text) {
    const char* start = text;
    char* end = nullptr;
    const double number = std::strtod(start, &end);
    const char* point = std::strchr(start, '.');
    // strtod has read past the point, or there is none, so the number stands. Where the locale
    // uses a comma, "1.5" stops at the point with only 1 read, and goes on below.
    if (!point || point < end)
        return static_cast<float>(number);

    // The separator is what the locale puts between the digits of a number.
    NumberText sample{};
    // With a comma the sample is "0,0"; cutting its last digit leaves "0,", and all after the
    // first digit is the separator, even if that takes several bytes.
    const int length = std::snprintf(sample.data(), sample.size(), "%.1f", 0.0);
    sample[static_cast<std::size_t>(length) - 1] = 0;
    // The text has a point here, so a count of zero can only be a failure. `start` and `end` are
    // not used after this, as the text has changed.
    if (text.Replace(".", sample.data() + 1) == 0)
        return std::nullopt;
    return static_cast<float>(std::strtod(text, nullptr));
}

// Any other text gives nothing rather than false, so that GetAttributeBool keeps its fallback.
std::optional<int> ParseBool(const CCA_String& text) {
    if (text == "1" || text == "true")
        return 1;
    if (text == "0" || text == "false")
        return 0;
    return std::nullopt;
}

// Hands a value to the caller of a query, and gives the query's result.
template <class T>
int Deliver(std::optional<T> value, T* out) {
    // `*out` is written only on success, which the getters rely on when they pass their fallback
    // as the output.
    if (!value || !out)
        return 0;
    *out = std::move(*value);
    return 1;
}

}  // namespace

// What the name finds in any of its three spellings, which may be a default from the DTD.
xmlAttr* CCA_XmlImplementNode::FindAttribute(const char* name) const {
    if (!Element() || !name)
        return nullptr;
    // The order decides which attribute wins: for "Id" it is "Id", then "ID", then "id". A stored
    // "iD" is found only by that exact spelling.
    if (xmlAttr* exact = HasProp(Element(), name))
        return exact;

    // The copy includes the terminator, so that the changed spelling can be passed on as a C
    // string.
    const auto spelling = Buffer<char>::CopyOf({name, std::strlen(name) + 1});
    std::ranges::transform(spelling, spelling.begin(), platform::UpperAscii<char>);
    if (xmlAttr* upper = HasProp(Element(), spelling.data()))
        return upper;
    std::ranges::transform(spelling, spelling.begin(), platform::LowerAscii<char>);
    return HasProp(Element(), spelling.data());
}

// Matches the exact spelling only, so it can give 0 for a name that QueryAttribute finds in
// another case.
int CCA_XmlImplementNode::HasAttribute(const char* name) {
    return Element() && name && HasProp(Element(), name) != nullptr;
}

int CCA_XmlImplementNode::GetAttributeCount() {
    int count = 0;
    for (const xmlAttr* attribute = ExpectAttributes(Element()); attribute;
         attribute = attribute->next)
        ++count;
    return count;
}

void CCA_XmlImplementNode::GetAttributeAt(int index, CCA_String* name, CCA_WString* value) {
    const xmlAttr* attribute = ExpectAttributes(Element());
    for (; attribute && index > 0; --index)
        attribute = attribute->next;
    // A negative index skips the loop and is turned away here. Both outputs then keep what they
    // held.
    if (!attribute || index < 0)
        return;
    if (name)
        *name = CCA_String(FromXml(attribute->name));
    if (value && !QueryAttributeW(FromXml(attribute->name), value))
        value->Empty();
}

void CCA_XmlImplementNode::AddAttributeAt(int index, const char* givenName, const CA_WChar* value) {
    TextPtr copy;
    const char* name = WellFormed(givenName, copy);
    const auto utf8 = WideToUtf8(value);
    if (!Element() || !name || !utf8)
        return;
    // These names go to DeclareAsAttribute instead of the attribute list, so the index plays no
    // part.
    if (IsDeclarationName(name)) {
        if (DeclareAsAttribute(Element(), name, *utf8))
            MarkModified();
        return;
    }
    // A tag that named an attribute twice could not be read, so a name that is there already
    // only takes the new value.
    const auto wanted = Resolve(Element(), name);
    xmlAttr* existing = wanted ? Named(Element(), *wanted) : nullptr;
    // An existing attribute keeps its place, whatever the index. A new one is stored under its
    // whole name without a namespace, even if the prefix is in scope; Named resolves such names
    // when it compares.
    if (wanted && (existing ? ReplaceContent(AsNode(existing), *utf8)
                            : NewAttribute(Element(), index, nullptr, ToXml(name), *utf8)))
        MarkModified();
}

void CCA_XmlImplementNode::AddAttribute(const char* name, const CA_WChar* value) {
    AddAttributeAt(kAtEnd, name, value);
}

void CCA_XmlImplementNode::InsertAttribute(int index, const char* name, const CA_WChar* value) {
    if (!Element() || !name || *name == 0 || index < 0)
        return;
    // Index 0 is valid even on an element without attributes. On one that has some, an index past
    // the end appends: 5 with two attributes makes a third.
    if (index == 0 || Element()->properties)
        return AddAttributeAt(index, name, value);
    std::fputs("Index out of range.\n", stderr);
    MarkModified();
}

// Removes only the exact spelling, without the other cases that the queries try.
void CCA_XmlImplementNode::RemoveAttribute(const char* name) {
    // A default from the DTD is found too, but is not the element's to remove.
    xmlAttr* attribute = Element() && name ? HasProp(Element(), name) : nullptr;
    if (!attribute || attribute->type != XML_ATTRIBUTE_NODE)
        return;
    FreeTree(AsNode(attribute));
    MarkModified();
}

void CCA_XmlImplementNode::SetAttribute(const char* givenName, const char* value) {
    TextPtr copy;
    const char* name = WellFormed(givenName, copy);
    if (Element() && IsDeclarationName(name)) {
        if (DeclareAsAttribute(Element(), name, value))
            MarkModified();
        return;
    }
    const auto resolved = Element() && name ? Resolve(Element(), name) : std::nullopt;
    // A null value is stored as empty text; it does not remove the attribute.
    if (resolved && StoreAttribute(Element(), *resolved, value ? value : ""))
        MarkModified();
}

void CCA_XmlImplementNode::SetAttributeW(const char* name, const CA_WChar* value) {
    if (const auto utf8 = WideToUtf8(value))
        SetAttribute(name, *utf8);
}

void CCA_XmlImplementNode::SetAttributeLocal(const char* name, const char* value) {
    if (const auto wide = LocalToWide(value))
        SetAttributeW(name, *wide);
}

void CCA_XmlImplementNode::SetAttributeInt(const char* name, int value) {
    // to_chars writes no terminator, so the array starts zeroed and its last byte is kept back.
    NumberText text{};
    std::to_chars(text.data(), &text.back(), value);
    SetAttribute(name, text.data());
}

void CCA_XmlImplementNode::SetAttributeFloat(const char* name, float value) {
    // The temporary array lives until the call returns, so the pointer into it stays valid.
    SetAttribute(name, FormatFloat(value).data());
}

void CCA_XmlImplementNode::SetAttributeBool(const char* name, int value) {
    SetAttribute(name, value ? "true" : "false");
}

int CCA_XmlImplementNode::QueryAttribute(const char* name, CCA_String* value) {
    xmlAttr* attribute = FindAttribute(name);
    return attribute && Deliver(TextOf(AsNode(attribute)), value);
}

int CCA_XmlImplementNode::QueryAttributeW(const char* name, CCA_WString* value) {
    CCA_String text;
    // Converts from a local, so that `value` changes only if both the lookup and the conversion
    // succeed.
    return QueryAttribute(name, &text) && Deliver(Utf8ToWide(text), value);
}

int CCA_XmlImplementNode::QueryAttributeLocal(const char* name, CCA_String* value) {
    CCA_WString text;
    return QueryAttributeW(name, &text) && Deliver(WideToLocal(text), value);
}

int CCA_XmlImplementNode::QueryAttributeInt(const char* name, int* value) {
    CCA_String text;
    // This optional is never empty, so text that is not a number still counts as found, unlike in
    // QueryAttributeBool.
    return QueryAttribute(name, &text) && Deliver(std::optional(text.GetInteger()), value);
}

int CCA_XmlImplementNode::QueryAttributeFloat(const char* name, float* value) {
    CCA_String text;
    return QueryAttribute(name, &text) && Deliver(ParseFloat(std::move(text)), value);
}

int CCA_XmlImplementNode::QueryAttributeBool(const char* name, int* value) {
    CCA_String text;
    return QueryAttribute(name, &text) && Deliver(ParseBool(text), value);
}

CCA_String CCA_XmlImplementNode::GetAttribute(const char* name, const char* fallback) {
    CCA_String value;
    // The fallback also stands in when the attribute exists but its text cannot be read.
    return QueryAttribute(name, &value) ? value : CCA_String(fallback);
}

CCA_WString CCA_XmlImplementNode::GetAttributeW(const char* name, const CA_WChar* fallback) {
    CCA_WString value;
    return QueryAttributeW(name, &value) ? value : CCA_WString(fallback);
}

CCA_String CCA_XmlImplementNode::GetAttributeLocal(const char* name, const char* fallback) {
    CCA_String value;
    return QueryAttributeLocal(name, &value) ? value : CCA_String(fallback);
}

int CCA_XmlImplementNode::GetAttributeInt(const char* name, int fallback) {
    QueryAttributeInt(name, &fallback);
    return fallback;
}

float CCA_XmlImplementNode::GetAttributeFloat(const char* name, float fallback) {
    QueryAttributeFloat(name, &fallback);
    return fallback;
}

int CCA_XmlImplementNode::GetAttributeBool(const char* name, int fallback) {
    QueryAttributeBool(name, &fallback);
    return fallback;
}

}  // namespace tessel
