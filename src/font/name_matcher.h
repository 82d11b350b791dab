// From a family name as a document writes it to the name of an installed font.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

#include <tessel/array.h>
#include <tessel/map.h>

namespace tessel {

// Names in ascending order. Of those that differ only in case, the first one added stays.
class FontNameSet {
public:
    void Add(const CCA_WString& name);

    const CCA_WString* begin() const { return m_names.begin(); }
    const CCA_WString* end() const { return m_names.end(); }

private:
    CCA_ObjArrayTemplate<CCA_WString> m_names;
};

// Adds the names of the installed fonts to a set.
using CA_FontNameEnumProc = void (*)(FontNameSet& names, void* context);

struct FontSubstitution {
    std::u16string_view requested;
    std::array<const CA_WChar*, 3> substitutes;  // Some may be empty.
};

// After Refresh(), any thread may use it. An answer is an installed name as the system spells it,
// or empty.
class CCA_FontNameMatcher {
public:
    // Where Lookup() looks, in this order.
    enum Stage { kEveryStage = 0, kCache = 1, kInstalled = 2, kSubstitutes = 4 };

    void Refresh(CA_FontNameEnumProc enumerate, void* context);

    CCA_WString Match(const CCA_WString& name);
    // The family's match, unless only the second name, which may be null, is installed as written.
    CCA_WString MatchEither(const CCA_WString& family, const CCA_WString& secondName);

    CCA_WString Lookup(const CCA_WString& key, int stages = kEveryStage);
    void CacheResult(const CCA_WString& key, const CCA_WString& answer);
    CCA_WString GetInstalledName(const CCA_WString& key) const { return m_installed.Lookup(key); }
    static const FontSubstitution* FindSubstitution(const CCA_WString& name);

private:
    CCA_WString GetCachedResult(const CCA_WString& key);
    CCA_WString GetInstalledSubstitute(const CCA_WString& key) const;
    CCA_WString LookupShortened(const CCA_WString& key);
    CCA_WString LookupChineseClass(const CCA_WString& name);

    // The keys of both maps have their ASCII letters in lower case.
    CCA_MapTemplate<CCA_WString, CCA_WString> m_installed;
    CCA_MutexObject m_cacheLock;
    CCA_MapTemplate<CCA_WString, CCA_WString> m_cache;
};

CCA_WString CA_StripFontNameSeparators(CCA_WString name);
// Removes each of "ps", "mt", "adobe" and "std" that occurs exactly once.
CCA_WString CA_RemoveFontVendorWords(CCA_WString name);
CCA_WString CA_RemoveFontWords(CCA_WString name, std::initializer_list<const CA_WChar*> words);

}  // namespace tessel
