// The system's fonts through fontconfig. The configuration is the library's own, so a host that
// uses fontconfig too is neither disturbed nor relied on.

#include "platform/system_fonts.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fontconfig/fontconfig.h>

#include "platform/ascii.h"
#include "platform/file.h"
#include "platform/font_language.h"

namespace tessel::platform {
namespace {

// One deleter serves three fontconfig types by overload. unique_ptr calls it only for a pointer
// that is not null, so a failed create needs no care here.
struct Destroyer {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
    void operator()(FcCharSet* characters) const { FcCharSetDestroy(characters); }
};

template <class T>
using Owned = std::unique_ptr<T, Destroyer>;

const FcChar8* Utf8(const char* text) {
    return reinterpret_cast<const FcChar8*>(text);
}

// Null when the property has no such value.
const char* TextOf(const FcPattern* font, const char* property, int index = 0) {
    // Fontconfig writes here only when it finds a text, so null stays for a missing property or an
    // index past the last value. The text belongs to the pattern and must not be freed.
    FcChar8* text = nullptr;
    FcPatternGetString(font, property, index, &text);
    return reinterpret_cast<const char*>(text);
}

int FaceIndexOf(const FcPattern* font) {
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return index;
}

// Fonts of a fixed size cannot be drawn through a matrix, so they do not count as installed.
bool IsUsable(const FcPattern* font) {
    FcBool scalable = FcFalse;
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    // Family and file are required here so that Choose can hand out both without testing them for
    // null.
    return scalable && TextOf(font, FC_FAMILY) && TextOf(font, FC_FILE);
}

void ForEachText(const FcPattern* font, const char* property, auto visit) {
    // The first null ends the walk, so a property without values causes no visit at all.
    for (int i = 0; const char* text = TextOf(font, property, i); ++i)
        visit(text);
}

bool HasText(const FcPattern* font, const char* property, const char* wanted) {
    bool found = false;
    ForEachText(font, property, [&](const char* text) {
        found = found || FcStrCmpIgnoreCase(Utf8(text), Utf8(wanted)) == 0;
    });
    return found;
}

bool HasFamilyAndStyle(const FcPattern* font, const char* name) {
    bool found = false;
    ForEachText(font, FC_FAMILY, [&](const char* family) {
        const std::size_t length = std::strlen(family);
        // With the family "Arial", the name "Arial Bold" has its space at index 5, and "Bold" is
        // compared with the styles. The prefix test must come first: it shows that the name is at
        // least as long as the family, so name[length] is at worst the terminator.
        found = found || (StartsWithNoCase(name, family) && name[length] == ' ' &&
                          HasText(font, FC_STYLE, name + length + 1));
    });
    return found;
}

unsigned int SizeOfFile(const char* path) {
    File file(path, File::Mode::Read);
    const std::uint64_t size = file ? file.Size().value_or(0) : 0;
    // A file that cannot be opened or measured, or that is larger than INT_MAX, counts as one
    // whose data cannot be had.
    return size <= INT_MAX ? static_cast<unsigned int>(size) : 0;
}

void AddStyle(FcPattern* pattern, const FontRequest& request) {
    constexpr int kHeaviest = 1000;
    // A weight of 0 or less becomes 400, and 1200 becomes 1000. Fontconfig has a weight scale of
    // its own, hence the conversion below.
    const int weight =
        request.weight > 0 ? std::min(request.weight, kHeaviest) : FontRequest::kNormalWeight;
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
}

// Steers the choice of a stand-in for a family that is not installed.
void AddScript(FcPattern* pattern, const FontRequest& request) {
    const FontLanguage* language = CjkLanguageOf(request);
    // Always name a language, or the user's would be taken.
    FcPatternAddString(pattern, FC_LANG, Utf8(language ? language->tag : "en"));
    if (language) {
        // The sample character makes coverage count in the match, besides the language tag. The
        // pattern keeps its own reference to the set, so this one can go at the end of the block.
        const Owned<FcCharSet> sample(FcCharSetCreate());
        if (sample && FcCharSetAddChar(sample.get(), language->sample))
            FcPatternAddCharSet(pattern, FC_CHARSET, sample.get());
    } else if (request.charset == Charset::Symbol) {
        // Values are appended, so this family ranks behind the requested name, which FindClosest
        // has added before.
        FcPatternAddString(pattern, FC_FAMILY, Utf8("Symbol"));
    }
}

// Answers from the one font set that is loaded with the configuration. The texts in a chosen
// SystemFont point into the patterns of that set, so they live exactly as long as m_config.
class FontconfigFonts final : public SystemFonts {
public:
    void ListStyles(StyleProc report, void* context) override {
        for (const FcPattern* font : Fonts()) {
            if (!IsUsable(font))
                continue;
            ForEachText(font, FC_FAMILY, [&](const char* family) {
                // A family without any style is still reported once, as the walk below would pass
                // over it.
                if (!TextOf(font, FC_STYLE))
                    report(family, "", context);
                // Each family name is paired with each style name: two names and three styles make
                // six reports.
                ForEachText(font, FC_STYLE,
                            [&](const char* style) { report(family, style, context); });
            });
        }
    }

    void ListFiles(FileProc report, void* context) override {
        constexpr int kTitleSize = 256;
        for (const FcPattern* font : Fonts()) {
            const char* format = TextOf(font, FC_FONTFORMAT);
            if (!format || !IsUsable(font))
                continue;
            ForEachText(font, FC_FULLNAME, [&](const char* name) {
                char title[kTitleSize];
                // snprintf returns the length that the whole title needs, so 256 or more means
                // that it was cut, and such a title is left out. The buffer is gone after the
                // call, so a receiver that keeps the title must copy it.
                if (std::snprintf(title, kTitleSize, "%s (%s)", name, format) < kTitleSize)
                    report(title, TextOf(font, FC_FILE), context);
            });
        }
    }

    std::optional<SystemFont> Choose(const FontRequest& request) override {
        // The family is tested first because the plain face of a family often has the family's
        // name as its full name. FindFace would return that face whatever weight or slant was
        // requested, while FindClosest weighs them.
        const bool isFamily =
            Find([&](const FcPattern* font) { return HasText(font, FC_FAMILY, request.name); });
        const FcPattern* font = isFamily ? nullptr : FindFace(request.name);
        if (!font)
            font = FindClosest(request, isFamily);
        if (!font)
            return std::nullopt;
        const char* path = TextOf(font, FC_FILE);
        return SystemFont{TextOf(font, FC_FAMILY), path, SizeOfFile(path), FaceIndexOf(font)};
    }

    bool ReadData(const SystemFont& font, std::span<std::uint8_t> data) override {
        File file(font.source, File::Mode::Read);
        // A file that has shrunk since it was chosen gives a short read, which counts as failure.
        return file && file.Read(data.data(), data.size()) == data.size();
    }

private:
    std::span<FcPattern* const> Fonts() const {
        // A configuration that failed to load looks like a system without fonts: the lists report
        // nothing and Choose gives nothing. The patterns stay the property of the configuration.
        const FcFontSet* set = m_config ? FcConfigGetFonts(m_config.get(), FcSetSystem) : nullptr;
        if (!set)
            return {};
        return {set->fonts, static_cast<std::size_t>(set->nfont)};
    }

    const FcPattern* Find(auto fits) const {
        for (const FcPattern* font : Fonts()) {
            if (fits(font) && IsUsable(font))
                return font;
        }
        return nullptr;
    }

    // Fontconfig itself matches only families, not names such as "Arial Bold".
    const FcPattern* FindFace(const char* name) const {
        // An exact full name anywhere in the set wins over a name put together from family and
        // style.
        const FcPattern* named =
            Find([name](const FcPattern* font) { return HasText(font, FC_FULLNAME, name); });
        return named
                   ? named
                   : Find([name](const FcPattern* font) { return HasFamilyAndStyle(font, name); });
    }

    const FcPattern* FindClosest(const FontRequest& request, bool isFamily) const {
        // The test for fonts also covers a null configuration. Fontconfig would take null below to
        // mean the configuration of the whole process, which the host may share.
        const Owned<FcPattern> pattern(Fonts().empty() ? nullptr : FcPatternCreate());
        if (!pattern)
            return nullptr;
        if (*request.name)
            FcPatternAddString(pattern.get(), FC_FAMILY, Utf8(request.name));
        AddStyle(pattern.get(), request);
        // An installed family is matched by name and style alone; the script matters only for a
        // replacement.
        if (!isFamily)
            AddScript(pattern.get(), request);
        // The order is fixed: the configuration's rules first, then defaults for what is still
        // unset, then the match, which expects both to be done.
        FcConfigSubstitute(m_config.get(), pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());

        FcResult result = FcResultNoMatch;
        const Owned<FcPattern> match(FcFontMatch(m_config.get(), pattern.get(), &result));
        const char* path = match ? TextOf(match.get(), FC_FILE) : nullptr;
        if (!path)
            return nullptr;
        // The match is a copy whose names are ordered for the user's language. The original has
        // them in the font's own order, and lasts.
        return Find([&](const FcPattern* font) {
            // The path alone is not enough, since a collection keeps several faces in one file.
            // Find also applies IsUsable, so a match of a fixed size ends as null.
            const char* file = TextOf(font, FC_FILE);
            return file && std::strcmp(file, path) == 0 &&
                   FaceIndexOf(font) == FaceIndexOf(match.get());
        });
    }

    Owned<FcConfig> m_config{FcInitLoadConfigAndFonts()};
};

}  // namespace

std::unique_ptr<SystemFonts> SystemFonts::Open() {
    return std::make_unique<FontconfigFonts>();
}

}  // namespace tessel::platform
