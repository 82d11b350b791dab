/*
 * Finds the installed font that a requested name stands for. Refresh() files each listed name
 * under normalised keys, and Match() searches with the lower-cased request, then with shortened
 * versions of it, then by a Chinese type class. These searches go through Lookup(), which asks the
 * cache, the installed names and the substitution table until one gives an answer. Refresh() fills
 * the installed names without a lock, so it has to finish before other threads search; the cache
 * has a lock of its own.
 */
#include "font/name_matcher.h"

#include <algorithm>

#include "platform/ascii.h"

namespace tessel {
namespace {

constexpr FontSubstitution kSubstitutions[] = {
#include "font/substitutions.inc"
};

// Not MakeLower(), which follows the locale: the context changes that once the fonts are listed.
CCA_WString LowerCase(CCA_WString name) {
    const int length = name.GetLength();
    if (CA_WChar* text = name.GetBuffer(length)) {
        std::transform(text, text + length, text, platform::LowerAscii<CA_WChar>);
        name.ReleaseBuffer(length);
    }
    return name;
}

bool OccursOnce(const CCA_WString& name, const CA_WChar* word) {
    const int first = name.Find(word);
    return first >= 0 && name.Find(word, first + 1) < 0;
}

}  // namespace

void FontNameSet::Add(const CCA_WString& name) {
    const auto precedes = [](const CCA_WString& a, const CCA_WString& b) {
        return a.CompareNoCase(b) < 0;
    };
    const CCA_WString* next = std::lower_bound(begin(), end(), name, precedes);
    // Adding may move the array and leave `next` dangling, so the place is kept as an index. With
    // Arial and Tahoma present, Calibri gets place 1, is appended at 2 and is rotated in front of
    // Tahoma.
    const auto place = next - begin();
    const bool known = next != end() && !precedes(name, *next);
    if (!known && !name.IsEmpty() && m_names.Add(name) >= 0)
        std::rotate(m_names.begin() + place, m_names.end() - 1, m_names.end());
}

void CCA_FontNameMatcher::Refresh(CA_FontNameEnumProc enumerate, void* context) {
    FontNameSet names;
    enumerate(names, context);
    for (const CCA_WString& name : names) {
        // "Courier New" is filed as "courier new" and as "couriernew", and both lead to the
        // system's spelling.
        const CCA_WString key = LowerCase(name);
        m_installed[key] = name;
        m_installed[CA_StripFontNameSeparators(key)] = name;
    }
}

CCA_WString CCA_FontNameMatcher::Match(const CCA_WString& name) {
    const CCA_WString key = LowerCase(name);
    CCA_WString answer = Lookup(key);
    if (answer.IsEmpty())
        answer = LookupShortened(key);
    if (answer.IsEmpty())
        answer = LookupChineseClass(name);
    CacheResult(key, answer);
    return answer;
}

CCA_WString CCA_FontNameMatcher::MatchEither(const CCA_WString& family,
                                             const CCA_WString& secondName) {
    const CCA_WString match = Match(family);
    // The second name is looked up only if the family's match differs from the family as written,
    // and it wins only if its own match is spelled exactly as it is.
    const bool preferSecond =
        !secondName.IsEmpty() && match != family && Match(secondName) == secondName;
    return preferSecond ? secondName : match;
}

// Tries the key without separators, then without vendor words, then without style words.
CCA_WString CCA_FontNameMatcher::LookupShortened(const CCA_WString& key) {
    CCA_WString answer;
    const auto finds = [&](const CCA_WString& shortened, const CCA_WString& before) {
        // A step that removed nothing is skipped, since that key has been looked up already.
        if (shortened.GetLength() < before.GetLength())
            answer = Lookup(shortened);
        return !answer.IsEmpty();
    };
    const CCA_WString joined = CA_StripFontNameSeparators(key);
    const CCA_WString plain = CA_RemoveFontVendorWords(joined);
    const auto findsWithout = [&](std::initializer_list<const CA_WChar*> words) {
        return finds(CA_RemoveFontWords(plain, words), plain);
    };
    // The first hit ends the chain. With just Arial installed, "arial-boldmt" becomes
    // "arialboldmt", "arialbold" and at last "arial". Each style attempt starts again from
    // `plain`, so bold and italic go together only in the last one.
    const bool found = finds(joined, key) || finds(plain, joined) || findsWithout({u"oblique"}) ||
                       findsWithout({u"italic"}) || findsWithout({u"bold"}) ||
                       findsWithout({u"bold", u"italic", u"oblique", u"regular"});
    return found ? answer : CCA_WString();
}

// Only the first class that the name mentions is tried.
CCA_WString CCA_FontNameMatcher::LookupChineseClass(const CCA_WString& name) {
    for (const CA_WChar* word : {u"宋体", u"仿宋", u"楷体", u"黑体"}) {
        if (name.Find(word) >= 0)
            return Lookup(word);
    }
    return {};
}

CCA_WString CCA_FontNameMatcher::Lookup(const CCA_WString& key, int stages) {
    CCA_WString answer;
    const auto tries = [&](Stage stage) {
        // Zero selects all stages; otherwise the stages are bits, so 6 searches the installed
        // names and the substitutes but not the cache.
        return answer.IsEmpty() && (stages == kEveryStage || (stages & stage) != 0);
    };
    if (tries(kCache))
        answer = GetCachedResult(key);
    if (tries(kInstalled))
        answer = GetInstalledName(key);
    if (tries(kSubstitutes))
        answer = GetInstalledSubstitute(key);
    return answer;
}

void CCA_FontNameMatcher::CacheResult(const CCA_WString& key, const CCA_WString& answer) {
    CCA_MutexLock lock(&m_cacheLock);
    m_cache[key] = answer;
}

CCA_WString CCA_FontNameMatcher::GetCachedResult(const CCA_WString& key) {
    CCA_MutexLock lock(&m_cacheLock);
    return m_cache.Lookup(key);
}

const FontSubstitution* CCA_FontNameMatcher::FindSubstitution(const CCA_WString& name) {
    const std::u16string_view text = static_cast<const CA_WChar*>(name);
    for (const FontSubstitution& row : kSubstitutions) {
        if (platform::EqualNoCase(text, row.requested))
            return &row;
    }
    return nullptr;
}

CCA_WString CCA_FontNameMatcher::GetInstalledSubstitute(const CCA_WString& key) const {
    const FontSubstitution* row = FindSubstitution(key);
    if (!row)
        return {};
    // Substitutes are tried in the order of the row and only among the installed names, so one
    // substitution never leads to another.
    for (const CA_WChar* substitute : row->substitutes) {
        CCA_WString installed =
            *substitute ? GetInstalledName(LowerCase(substitute)) : CCA_WString();
        if (!installed.IsEmpty())
            return installed;
    }
    return {};
}

CCA_WString CA_StripFontNameSeparators(CCA_WString name) {
    for (const CA_WChar separator : {u' ', u'-', u'_', u'.', u','})
        name.Remove(separator);
    return name;
}

CCA_WString CA_RemoveFontVendorWords(CCA_WString name) {
    // Each word is counted in what the earlier ones left: "timesnewromanpsmt" loses "ps", then
    // "mt".
    for (const CA_WChar* word : {u"ps", u"mt", u"adobe", u"std"}) {
        if (OccursOnce(name, word))
            name.Replace(word, u"");
    }
    return name;
}

CCA_WString CA_RemoveFontWords(CCA_WString name, std::initializer_list<const CA_WChar*> words) {
    // Hits inside longer words go too: "semibold" becomes "semi" without "bold".
    for (const CA_WChar* word : words)
        name.Replace(word, u"");
    return name;
}

}  // namespace tessel
