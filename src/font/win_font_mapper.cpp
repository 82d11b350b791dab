/*
 * Maps font requests to faces of the installed fonts and finds fallback fonts for single
 * characters. The constructor lists the system's fonts, which fills the name matcher and a table
 * of file paths. MapFont() settles on a name, describes the request as text and remembers under
 * that text where the face is, so that an equal request can go straight to the font manager. Try()
 * walks a fixed list of names and loads each font when it is first needed. Both work under m_lock.
 */
#include "font/win_font_mapper.h"

#include <cstring>

#include <tessel/context.h>
#include <tessel/string_converter.h>

#include "font/hand_over.h"
#include "foundation/memory_shortage.h"
#include "platform/ascii.h"

ICA_FontMapper* ICA_FontMapper::CreateDefaultFontMapper() {
    return new tessel::Win_FontMapper(tessel::platform::SystemFonts::Open());
}

namespace tessel {
namespace {

// The order is the priority: Try() takes the first font that has the character. Entry i belongs to
// m_fallbacks[i].
constexpr const char* kFallbackNames[] = {"Times New Roman",
                                          "Cambria",
                                          "Courier New",
                                          "Segoe UI",
                                          "Tahoma",
                                          "Microsoft Sans Serif",
                                          "Calibri",
                                          "Arial",
                                          "SimSun",
                                          "SimSun-ExtB",
                                          "FangSong",
                                          "KaiTi",
                                          "SimHei",
                                          "Microsoft YaHei",
                                          "DengXian",
                                          "MingLiU-ExtB",
                                          "Microsoft JhengHei",
                                          "MS Gothic",
                                          "Yu Gothic",
                                          "Malgun Gothic",
                                          "Segoe UI Symbol",
                                          "Segoe UI Emoji"};

// Unicode gives these codes no meaning of their own, so a glyph that a fallback font has there
// could show anything.
constexpr unsigned int kFirstPrivateUse = 0xE000;
constexpr unsigned int kLastPrivateUse = 0xF8FF;

CCA_WString Wide(const char* text) {
    return CCA_StringConverter::local_to_unicode(text);
}

CCA_String Narrow(const CA_WChar* text) {
    return CCA_StringConverter::unicode_to_local(text);
}

platform::Charset SystemCharsetOf(int charset) {
    using platform::Charset;
    switch (charset) {
        case CA_FontCharset_Ansi:
            return Charset::Ansi;
        case CA_FontCharset_Symbol:
            return Charset::Symbol;
        case CA_FontCharset_Gb2312:
            return Charset::Gb2312;
        case CA_FontCharset_Big5:
            return Charset::Big5;
        case CA_FontCharset_ShiftJis:
            return Charset::ShiftJis;
        case CA_FontCharset_Hangul:
            return Charset::Hangul;
        case CA_FontCharset_Johab:
            return Charset::Johab;
        default:
            return Charset::Default;
    }
}

// Empty when memory runs out.
CCA_String Describe(const platform::FontRequest& request) {
    // The text is the key for remembered requests, so it has to hold each field that MapFont()
    // sets. The length keeps the two names apart: "ab" and "c" end in "2 abc", "a" and "bc" in "1
    // abc".
    CCA_String text;
    text.Format("%d %d %d %d %s%s", request.weight, int{request.italic},
                static_cast<int>(request.charset), static_cast<int>(std::strlen(request.name)),
                request.name, request.secondName);
    return text;
}

// Only these styles count as a part of a font's name.
bool IsNamedStyle(const CA_WChar* style) {
    return platform::EqualNoCase(style, u"bold") || platform::EqualNoCase(style, u"italic") ||
           platform::EqualNoCase(style, u"bold italic");
}

// The whole text for an index of -1.
CCA_WString CutAt(const CCA_WString& text, int index) {
    return index < 0 ? text : text.Left(index);
}

// A collection has one title for all its fonts: "Cambria & Cambria Math".
void AddEachName(FontNameSet& names, const CCA_WString& list) {
    constexpr std::u16string_view kSeparator = u" & ";
    int start = 0;
    // In "Cambria & Cambria Math" the separator is at 7, so the first name is 7 units long and the
    // next starts at 10. The last name, or a list without a separator, is added after the loop.
    for (int end = 0; (end = list.Find(kSeparator.data(), start)) >= 0;) {
        names.Add(list.Mid(start, end - start));
        start = end + static_cast<int>(kSeparator.size());
    }
    names.Add(list.Mid(start));
}

// "Courier 10,12,15 (VGA res)" gives "Courier".
CCA_WString WithoutKindAndSizes(const CCA_WString& title) {
    const CCA_WString name = CutAt(title, title.Find(u" ("));
    return name.Find(u',') < 0 ? name : CutAt(name, name.ReverseFind(u' '));
}

}  // namespace

struct Win_FontMapper::Listing {
    FontNameSet& names;
    CCA_MapTemplate<CCA_WString, CCA_WString>& files;
};

Win_FontMapper::Win_FontMapper(std::unique_ptr<platform::SystemFonts> system)
    : m_system(std::move(system)) {
    // EnumFontNames() uses m_system and fills m_fontFiles, so this has to wait until all members
    // exist.
    m_matcher.Refresh(EnumFontNames, this);
}

void Win_FontMapper::EnumFontNames(FontNameSet& names, void* mapper) {
    auto& self = *static_cast<Win_FontMapper*>(mapper);
    Listing listing = {names, self.m_fontFiles};
    // The set keeps the first of two spellings that differ only in case, so with the styles listed
    // first their family names win over the titles of files.
    self.m_system->ListStyles(EnumStyleProc, &listing);
    self.m_system->ListFiles(ScanFontRegistry, &listing);
}

void Win_FontMapper::EnumStyleProc(const char* family, const char* style, void* listing) {
    CCA_WString name = Wide(family);
    const CCA_WString styleName = Wide(style);
    if (IsNamedStyle(styleName))
        (name += u' ') += styleName;
    static_cast<Listing*>(listing)->names.Add(name);
}

void Win_FontMapper::ScanFontRegistry(const char* title, const char* path, void* listing) {
    auto& [names, files] = *static_cast<Listing*>(listing);
    const CCA_WString text = Wide(title);
    // A TrueType title gives names only. For the others the path is kept too, since OpenClosest()
    // turns to the file when the system reports no data.
    if (const int kind = text.Find(u" (TrueType)"); kind >= 0) {
        AddEachName(names, text.Left(kind));
        return;
    }
    const CCA_WString name = WithoutKindAndSizes(text);
    names.Add(name);
    files[name] = Wide(path);
}

CCA_FaceCache* Win_FontMapper::MapFont(const CA_WChar* family, const CA_WChar* secondName,
                                       int charset, int weight, int italic) {
    CCA_FontMgr* manager = CCA_Context::Get()->GetFontMgr();
    if (!manager || !family)
        return nullptr;
    CCA_MutexLock lock(&m_lock);
    CCA_WString match = m_matcher.MatchEither(family, secondName);
    // Without a match the system is asked for the family as written.
    if (match.IsEmpty())
        match = family;
    const CCA_String name = Narrow(match);
    const CCA_String second = Narrow(secondName);
    const platform::FontRequest request = {name, second, weight, italic != 0,
                                           SystemCharsetOf(charset)};
    const CCA_String description = Describe(request);
    // A description holds numbers at least, so an empty one means a failure, as does a name that
    // had text and lost it in conversion. Returning here keeps a false description out of the map.
    const bool outOfMemory = description.IsEmpty() || (*family && name.IsEmpty()) ||
                             (secondName && *secondName && second.IsEmpty());
    FacePlace* place = outOfMemory ? nullptr : m_placesByRequest.Insert(description);
    if (!place)
        return nullptr;

    // Asking the system takes far longer than all the rest, and its answer never changes.
    CCA_FaceCache* face =
        place->key.IsEmpty() ? nullptr : manager->RetrieveFontFace(place->key, place->index);
    // If the manager no longer has a face under the remembered key, the system is asked anew.
    // `place` points into m_placesByRequest, so nothing may be added to that map before
    // OpenClosest() has written to it.
    return face ? face : OpenClosest(*manager, request, m_fontFiles.Lookup(match), *place);
}

// `path` is the file that is listed under the requested name, if any.
CCA_FaceCache* Win_FontMapper::OpenClosest(CCA_FontMgr& manager,
                                           const platform::FontRequest& request,
                                           const CCA_WString& path, FacePlace& place) {
    const auto font = m_system->Choose(request);
    if (!font)
        return nullptr;
    const bool hasData = font->dataSize > 0;
    // The place is stored before the face is opened, so after a failure the next equal request
    // finds no face under the key and tries again. A font without data goes by its listed file, at
    // index 0.
    place = hasData ? FacePlace{KeyOf(*font), font->faceIndex} : FacePlace{Narrow(path), 0};
    return FindOrOpenFace(manager, place.key, place.index, [&] {
        return hasData ? ReadFont(*font)
                       : ReaderPtr(ICA_StreamReader::CreateFileStreamReader(path));
    });
}

// The face's name and the size of its data. Two styles of a family may agree in both, and then the
// later one goes by its source. Empty when memory runs out.
CCA_String Win_FontMapper::KeyOf(const platform::SystemFont& font) {
    CCA_String key;
    key.Format("%s%x", font.faceName, font.dataSize);
    const char** source = key.IsEmpty() ? nullptr : m_sourcesByKey.Insert(key);
    if (!source)
        return {};
    // The first source claims the key: if A and B are both named Foo and have 0x1f400 bytes, A
    // gets "Foo1f400" and B gets its own source as the key. The map stores the bare pointer, so
    // the text behind it must live as long as the mapper.
    if (!*source)
        *source = font.source;
    return std::strcmp(*source, font.source) == 0 ? key : CCA_String(font.source);
}

ReaderPtr Win_FontMapper::ReadFont(const platform::SystemFont& font) {
    if (font.dataSize == 0)
        return nullptr;
    auto data = Buffer<std::uint8_t>::Allocate(font.dataSize);
    return data && m_system->ReadData(font, data.span()) ? ReaderOver(std::move(data)) : nullptr;
}

ICA_StreamReader* Win_FontMapper::GetDefaultFontData() {
    const auto font = m_system->Choose({});
    return font ? ReadFont(*font).release() : nullptr;
}

ICA_Font* Win_FontMapper::Try(unsigned int code) {
    static_assert(std::size(kFallbackNames) == kFallbackCount);
    if (code >= kFirstPrivateUse && code <= kLastPrivateUse)
        return nullptr;
    CCA_MutexLock lock(&m_lock);
    if (CCA_Font* known = m_fallbacksByCode.Lookup(code))
        return known;
    for (std::size_t i = 0; i < kFallbackCount; ++i) {
        Fallback& fallback = m_fallbacks[i];
        if (!fallback.known)
            fallback = LoadFallback(kFallbackNames[i]);
        // Glyph 0 stands for a missing character. The pointer stored here is borrowed from
        // m_fallbacksBySource, where a unique_ptr keeps the font in place even if the map moves
        // its entries.
        if (fallback.font && fallback.font->GlyphIndexFromCharCode(code) != 0)
            return m_fallbacksByCode[code] = fallback.font;
    }
    return nullptr;
}

// A file whose data failed to load is not read again, so that a miss costs no more than lookups.
// One that failed for want of memory is read again on a later call.
Win_FontMapper::Fallback Win_FontMapper::LoadFallback(const char* name) {
    const MemoryShortageWatch watch;
    const auto chosen = m_system->Choose({.name = name});
    if (!chosen)
        return {nullptr, !watch.Struck()};
    const CCA_String source = chosen->source;
    // The count tells a new entry from an old one: 3 before and 4 after means that this source has
    // still to be read, while 3 and 3 means that its result, even a null one, is already there.
    const int count = m_fallbacksBySource.GetCount();
    auto* font = source.IsEmpty() ? nullptr : m_fallbacksBySource.Insert(source);
    if (!font)
        return {};
    if (m_fallbacksBySource.GetCount() > count) {
        *font = MakeFont(ReadFont(*chosen));
        if (!*font && watch.Struck()) {
            // Left in place, the null entry would pass for a final failure, because the count
            // would not grow next time.
            m_fallbacksBySource.RemoveKey(source);
            return {};
        }
    }
    return {font->get(), true};
}

}  // namespace tessel
