/*
 * Decides which of four CJK font languages a request needs, or gives null. A request with neither
 * names nor a character set is settled by the user's locale; for others the character set is tried
 * first, then the first name, then the second. A name is judged by the scripts of its characters,
 * then by a table of known beginnings, then by lists of words. The results point to constants in
 * this code, so they stay valid and are not to be freed.
 */
#include "platform/font_language.h"

#include <algorithm>
#include <string_view>

#include "platform/ascii.h"
#include "platform/system.h"
#include "platform/utf.h"

namespace tessel::platform {
namespace {

constexpr FontLanguage kSimplifiedChinese = {"zh-cn", U'中'};
constexpr FontLanguage kTraditionalChinese = {"zh-tw", U'中'};
constexpr FontLanguage kJapanese = {"ja", U'中'};
constexpr FontLanguage kKorean = {"ko", U'한'};

// Words from the Latin names of well-known faces.
constexpr std::string_view kSimplifiedChineseWords[] = {
    "simsun",    "simhei",  "simkai", "simfang",  "fangsong",  "kaiti",     "heiti",
    "songti",    "stsong",  "yahei",  "dengxian", "youyuan",   "lisu",      "stzhongs",
    "adobesong", "stxihei", "cjk",    "pingfang", "wenquanyi", "sourcehan", "source han"};
constexpr std::string_view kTraditionalChineseWords[] = {"mingliu", "jhenghei", "dfkai"};
constexpr std::string_view kJapaneseWords[] = {"ms gothic",  "ms-gothic", "ms pgothic",
                                               "ms-pgothic", "ui gothic", "yu gothic",
                                               "yugothic",   "mincho",    "meiryo"};
constexpr std::string_view kKoreanWords[] = {"malgun", "batang", "gulim", "dotum", "gungsuh"};
// Every name in one vendor's large Chinese catalogue begins like this.
constexpr std::string_view kChineseCataloguePrefix = "fz";

struct KnownFamily {
    std::string_view start;
    const FontLanguage* language;
};

constexpr KnownFamily kKnownFamilies[] = {
#include "platform/cjk_font_names.inc"
};

// Both ends belong to the range.
struct Script {
    char32_t first;
    char32_t last;
    const FontLanguage* language;
};

// Ideographs come last, as Japanese and Korean names may hold them too.
constexpr Script kScripts[] = {
    {0x3040, 0x30FF, &kJapanese},           // Kana
    {0xAC00, 0xD7A3, &kKorean},             // Hangul
    {0x3400, 0x9FFF, &kSimplifiedChinese},  // Ideographs
};

// Words match anywhere in the name. Separators count here, unlike in BeginsLike, which is why the
// lists hold both "ms gothic" and "ms-gothic".
bool HoldsAny(std::string_view name, std::span<const std::string_view> words) {
    return std::ranges::any_of(
        words, [name](std::string_view word) { return ContainsNoCase(name, word); });
}

bool IsSeparator(char c) {
    return c == ' ' || c == '-' || c == '_';
}

// Whether `name` begins with `start`, when case and separators are ignored.
bool BeginsLike(std::string_view name, std::string_view start) {
    // "MS-Gothic Bold" begins like "msgothic": the hyphen is skipped, the eight letters agree, and
    // `start` runs out first. Testing `start` before `name` lets a name that ends at the same
    // point match too.
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        while (i < name.size() && IsSeparator(name[i]))
            ++i;
        while (j < start.size() && IsSeparator(start[j]))
            ++j;
        if (j == start.size())
            return true;
        if (i == name.size() || !SameLetter(name[i++], start[j++]))
            return false;
    }
}

const FontLanguage* LanguageOfKnownFamily(std::string_view name) {
    // The first match wins, so where one entry's start begins another's, the longer one must come
    // earlier to be found.
    const auto known = std::ranges::find_if(kKnownFamilies, [name](const KnownFamily& family) {
        return BeginsLike(name, family.start);
    });
    return known == std::end(kKnownFamilies) ? nullptr : known->language;
}

bool HoldsScript(std::string_view name, const Script& script) {
    while (!name.empty()) {
        // TakeCodePoint shortens the view that it is given, which is what ends the loop. The view
        // is a copy, so the caller's name stays whole.
        const char32_t c = TakeCodePoint(name);
        if (c >= script.first && c <= script.last)
            return true;
    }
    return false;
}

const FontLanguage* LanguageOfName(std::string_view name) {
    // Each script is sought through the whole name before the next is tried. A name with
    // ideographs followed by kana is therefore Japanese, though its ideographs come first.
    for (const Script& script : kScripts) {
        if (HoldsScript(name, script))
            return script.language;
    }
    if (const FontLanguage* language = LanguageOfKnownFamily(name))
        return language;
    if (HoldsAny(name, kTraditionalChineseWords))
        return &kTraditionalChinese;
    if (HoldsAny(name, kJapaneseWords))
        return &kJapanese;
    if (HoldsAny(name, kKoreanWords))
        return &kKorean;
    // Simplified Chinese comes last because its words include broad ones such as "cjk". A name
    // that reaches the word lists with both "mincho" and "cjk" has already been taken as Japanese.
    const bool fromCatalogue = StartsWithNoCase(name, kChineseCataloguePrefix);
    return fromCatalogue || HoldsAny(name, kSimplifiedChineseWords) ? &kSimplifiedChinese : nullptr;
}

const FontLanguage* LanguageOfCharset(Charset charset) {
    switch (charset) {
        case Charset::Gb2312:
            return &kSimplifiedChinese;
        case Charset::Big5:
            return &kTraditionalChinese;
        case Charset::ShiftJis:
            return &kJapanese;
        case Charset::Hangul:
        case Charset::Johab:
            return &kKorean;
        // Other character sets say nothing about these languages, so the null sends CjkLanguageOf
        // on to the names.
        default:
            return nullptr;
    }
}

// The locale that the C library would take for the user's text, as "zh_CN.UTF-8".
std::string_view UserLocale() {
    // The first variable with a value decides, even if its language is not one of these. With
    // none, the empty view makes CjkLanguageOfLocale give null.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const char* value = GetEnvironment(variable))
            return value;
    }
    return {};
}

bool IsDefaultRequest(const FontRequest& request) {
    return !*request.name && !*request.secondName && request.charset == Charset::Default;
}

}  // namespace

const FontLanguage* CjkLanguageOfLocale(std::string_view locale) {
    // "zh_TW.UTF-8" loses its encoding, then splits into "zh" and "TW", which gives Traditional
    // Chinese. A bare "zh" has no region and gives Simplified Chinese.
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t split = name.find_first_of("_-");
    const std::string_view language = name.substr(0, split);
    // Without the test for npos, split + 1 would wrap to 0 and the whole name would pass for the
    // region.
    const std::string_view region = split == name.npos ? "" : name.substr(split + 1);
    if (EqualNoCase(language, "ja"))
        return &kJapanese;
    if (EqualNoCase(language, "ko"))
        return &kKorean;
    if (!EqualNoCase(language, "zh"))
        return nullptr;
    const bool traditional =
        EqualNoCase(region, "tw") || EqualNoCase(region, "hk") || EqualNoCase(region, "mo");
    return traditional ? &kTraditionalChinese : &kSimplifiedChinese;
}

const FontLanguage* CjkLanguageOf(const FontRequest& request) {
    // The default font is for the user's own text.
    if (IsDefaultRequest(request))
        return CjkLanguageOfLocale(UserLocale());
    // A character set that names a language outweighs both names, even if they suggest another
    // one.
    if (const FontLanguage* language = LanguageOfCharset(request.charset))
        return language;
    if (const FontLanguage* language = LanguageOfName(request.name))
        return language;
    return LanguageOfName(request.secondName);
}

}  // namespace tessel::platform
