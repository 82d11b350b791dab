#include "platform/font_language.h"

#include <algorithm>
#include <string_view>

#include "platform/ascii.h"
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

bool HoldsAny(std::string_view name, std::span<const std::string_view> words) {
    return std::ranges::any_of(
        words, [name](std::string_view word) { return ContainsNoCase(name, word); });
}

bool HoldsScript(std::string_view name, const Script& script) {
    while (!name.empty()) {
        const char32_t c = TakeCodePoint(name);
        if (c >= script.first && c <= script.last)
            return true;
    }
    return false;
}

const FontLanguage* LanguageOfName(std::string_view name) {
    for (const Script& script : kScripts) {
        if (HoldsScript(name, script))
            return script.language;
    }
    if (HoldsAny(name, kTraditionalChineseWords))
        return &kTraditionalChinese;
    if (HoldsAny(name, kJapaneseWords))
        return &kJapanese;
    if (HoldsAny(name, kKoreanWords))
        return &kKorean;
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
        default:
            return nullptr;
    }
}

}  // namespace

const FontLanguage* CjkLanguageOf(const FontRequest& request) {
    if (const FontLanguage* language = LanguageOfCharset(request.charset))
        return language;
    if (const FontLanguage* language = LanguageOfName(request.name))
        return language;
    return LanguageOfName(request.secondName);
}

}  // namespace tessel::platform
