#include "zip/folder.h"

#include <utility>

#include <tessel/string_converter.h>

#include "foundation/string_util.h"

ICA_Zip::~ICA_Zip() = default;

namespace tessel {
namespace {

// Honest names leave a few to a bucket. The hash is no secret, though, and names that all share one
// would make an archive take quadratic time to open.
constexpr int kMaxNamesInBucket = 256;

CA_ZipPosition StartPosition() {
    return reinterpret_cast<CA_ZipPosition>(UINTPTR_MAX);
}

std::optional<CCA_String> LowerCaseOf(std::string_view name) {
    // On a shared text MakeLower() would have to allocate, and could fail unnoticed.
    auto copy = CopyOf(name);
    if (copy)
        copy->MakeLower();
    return copy;
}

// The value of `key`. Where there was no memory to make that, the whole map is searched for a key
// that `matches`, so that an entry never seems to be missing.
template <class Value>
Value LookUp(const CCA_MapTemplate<CCA_String, Value>& map, const std::optional<CCA_String>& key,
             auto matches) {
    if (key)
        return map.Lookup(*key);
    for (const auto* node = map.GetFirstAssoc(); node; node = map.GetNextAssoc(node)) {
        if (matches(node->key))
            return node->value;
    }
    return {};
}

// Whether the bucket of a key that was just added is overfull.
bool IsCrowded(const auto& map, const CCA_String& key) {
    unsigned int hash = 0;
    int count = 0;
    for (const auto* node = map.GetAssocAt(key, hash); node; node = node->next)
        ++count;
    return count > kMaxNamesInBucket;
}

}  // namespace

CCA_Zip::~CCA_Zip() {
    for (auto* node = m_entries.GetFirstAssoc(); node; node = m_entries.GetNextAssoc(node)) {
        node->value->m_parent = nullptr;
        delete node->value;
    }
}

CA_ZipPosition CCA_Zip::GetStartPosition() {
    return GetCount() > 0 ? StartPosition() : nullptr;
}

void CCA_Zip::GetNext(CA_ZipPosition& position, CCA_String& name, ICA_ZipEntry*& entry) {
    const auto* node = position == StartPosition() ? m_entries.GetFirstAssoc()
                                                   : static_cast<EntryMap::Assoc*>(position);
    name = node ? node->key : CCA_String();
    entry = node ? node->value : nullptr;
    position = node ? m_entries.GetNextAssoc(node) : nullptr;
}

ICA_ZipEntry* CCA_Zip::Find(const char* name) {
    if (!name)
        return nullptr;
    if (CCA_ZipEntry* entry = FindExactly(name))
        return entry;
    const CCA_WString wide = CCA_StringConverter::local_to_unicode(name);
    if (CCA_ZipEntry* entry = m_entries.Lookup(CCA_StringConverter::unicode_to_utf8(wide)))
        return entry;
    const auto matches = [&](const CCA_String& key) { return key.CompareNoCase(name) == 0; };
    return m_entries.Lookup(LookUp(m_namesByLowerCase, LowerCaseOf(name), matches));
}

void CCA_Zip::Add(const char* name, ICA_ZipEntry* entry) {
    auto* own = dynamic_cast<CCA_ZipEntry*>(entry);
    const auto key = name && *name ? CopyOf(name) : std::nullopt;
    const auto lowerCase = key ? LowerCaseOf(name) : std::nullopt;
    if (own && lowerCase && !IsInside(*own))
        Insert(*key, *lowerCase, *own);
}

void CCA_Zip::Remove(const char* name) {
    if (name)
        delete FindExactly(name);
}

void CCA_Zip::Reserve(int count) {
    m_entries.InitHashTable(count);
    m_namesByLowerCase.InitHashTable(count);
}

bool CCA_Zip::Adopt(std::unique_ptr<CCA_ZipEntry> entry) {
    const CCA_String& name = entry->m_name;
    const auto lowerCase = LowerCaseOf(ViewOf(name));
    const auto displaced = lowerCase ? Insert(name, *lowerCase, *entry) : std::nullopt;
    if (!displaced)
        return false;
    delete *displaced;
    static_cast<void>(entry.release());
    return !IsCrowded(m_entries, name) && !IsCrowded(m_namesByLowerCase, *lowerCase);
}

bool CCA_Zip::Rename(CCA_ZipEntry& entry, const CCA_String& name) {
    const auto lowerCase = LowerCaseOf(ViewOf(name));
    if (!lowerCase || !m_namesByLowerCase.Insert(*lowerCase))
        return false;
    // The new name reuses the old one's node, so the table does not grow and keeps its order. Only
    // a map that becomes empty frees its nodes, and might not get one back.
    if (GetCount() > 1)
        Detach(entry);
    return Insert(name, *lowerCase, entry).has_value();
}

void CCA_Zip::Detach(CCA_ZipEntry& entry) {
    if (CCA_Zip* parent = std::exchange(entry.m_parent, nullptr))
        parent->m_entries.RemoveKey(entry.m_key);
}

CCA_ZipEntry* CCA_Zip::FindExactly(const char* name) const {
    return LookUp(m_entries, CopyOf(name), [&](const CCA_String& key) { return key == name; });
}

// Moves `entry` here from wherever it is. Gives the entry that had the name, or null; nothing when
// memory runs out, and `entry` then stays where it was.
std::optional<CCA_ZipEntry*> CCA_Zip::Insert(const CCA_String& name, const CCA_String& lowerCase,
                                             CCA_ZipEntry& entry) {
    CCA_String* lastAdded = m_namesByLowerCase.Insert(lowerCase);
    CCA_ZipEntry** slot = lastAdded ? m_entries.Insert(name) : nullptr;
    if (!slot)
        return std::nullopt;
    *lastAdded = name;
    if (*slot == &entry)
        return nullptr;

    Detach(entry);
    entry.m_parent = this;
    entry.m_key = name;
    CCA_ZipEntry* displaced = std::exchange(*slot, &entry);
    if (displaced)
        displaced->m_parent = nullptr;
    return displaced;
}

// Whether `entry` is this folder or holds it, however deep.
bool CCA_Zip::IsInside(const CCA_ZipEntry& entry) const {
    const CCA_ZipEntry* folder = this;
    while (folder && folder != &entry)
        folder = folder->m_parent;
    return folder != nullptr;
}

}  // namespace tessel
