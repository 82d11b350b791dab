/*
 * Converts text between wide characters, UTF-8 and the listed code pages. The conversions to
 * strings share one path: Input turns a pointer and a length into a view, Produce reserves room
 * for the longest possible result, and a callback fills it and tells how much it used. Empty
 * input, an unknown encoding, a size that overflows and a failed conversion give the same empty
 * string, so a caller can't tell them apart. Nothing is kept between calls.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include <tessel/string_converter.h>

#include "foundation/byte_cursor.h"
#include "foundation/checked.h"
#include "platform/code_page.h"
#include "platform/utf.h"

using namespace tessel;
using platform::OnInvalid;

namespace {

// `maxBytesPerUnit` is the room that unicode_to_mbs reserves for each wide unit, so a value too
// low for its encoding would leave too little room.
struct CodePage {
    const char* name;
    int maxBytesPerUnit;
};

// In the order of CA_StringEncoding.
constexpr CodePage kCodePages[] = {
    {"MS-ANSI", 1},   {"ARABIC", 1}, {"GREEK", 1},  {"HEBREW", 1},  {"CP1251", 1},
    {"CP874", 1},     {"CP1254", 1}, {"GB2312", 4}, {"GB18030", 4}, {"BIG5", 4},
    {"SHIFT-JIS", 4}, {"CP949", 4},  {"CP1361", 4},
};

const CodePage* FindCodePage(CA_StringEncoding encoding) {
    // The signed size lets a negative encoding be compared correctly before it is used as an
    // index.
    return encoding >= 0 && encoding < std::ssize(kCodePages) ? &kCodePages[encoding] : nullptr;
}

template <class Char>
std::basic_string_view<Char> Input(const Char* text, int length) {
    // The order matters: a length of 0 returns before the text is read, and charcode_to_unicode
    // relies on that when its pointer is at the end of its array. Only the first character is
    // tested for zero; later zeros pass through when a length is given.
    if (!text || length < -1 || length == 0 || *text == 0)
        return {};
    if (length == -1)
        return text;
    return {text, static_cast<std::size_t>(length)};
}

// Reserves `growth` code units for each of `count`, and lets `fill` write into them. That gives
// how many it wrote, or nothing when it failed.
template <class String, class Char>
String Produce(std::size_t count, int growth, auto fill) {
    String result;
    // An overflowing product becomes 0, which then counts as no room, so `fill` isn't called.
    const int capacity = CheckedMul<int>(count, growth).value_or(0);
    Char* room = capacity > 0 ? result.GetBuffer(capacity) : nullptr;
    const std::optional<std::size_t> written =
        room ? fill(std::span(room, static_cast<std::size_t>(capacity))) : std::nullopt;
    // Whatever was written before the failure is dropped with `result`.
    if (!written)
        return {};
    result.ReleaseBuffer(static_cast<int>(*written));
    return result;
}

template <class String, class Char>
String Transcode(auto text, OnInvalid onInvalid) {
    // One UTF-16 unit needs at most 3 bytes: U+20AC takes 3, and a surrogate pair takes 4 for its
    // two units. The other way, a byte of UTF-8 gives at most one unit.
    constexpr int kMaxBytesPerUnit = 3;
    const int growth = sizeof(Char) == sizeof(char) ? kMaxBytesPerUnit : 1;
    return Produce<String, Char>(text.size(), growth, [&](std::span<Char> room) {
        // Nothing compares `end` with the end of the room; only a sufficient growth keeps the
        // writes inside it.
        Char* end = room.data();
        const bool ok = platform::Transcode<Char>(text, onInvalid, [&](Char c) { *end++ = c; });
        return ok ? std::optional<std::size_t>(end - room.data()) : std::nullopt;
    });
}

template <class String, class Char>
String ConvertCodePage(auto text, const char* from, const char* to, int growth) {
    return Produce<String, Char>(text.size(), growth, [&](std::span<Char> room) {
        const auto bytes =
            platform::ConvertEncoding(from, to, std::as_bytes(std::span(text.data(), text.size())),
                                      std::as_writable_bytes(room));
        // The converter counts bytes, the string code units: 6 bytes of wide text are 3 units.
        return bytes ? std::optional(*bytes / sizeof(Char)) : std::nullopt;
    });
}

}  // namespace

CCA_WString CCA_StringConverter::mbs_to_unicode(CA_StringEncoding encoding, const char* text,
                                                int length) {
    const CodePage* page = FindCodePage(encoding);
    if (!page)
        return {};
    return ConvertCodePage<CCA_WString, CA_WChar>(Input(text, length), page->name,
                                                  platform::kWideEncoding, 1);
}

CCA_String CCA_StringConverter::unicode_to_mbs(CA_StringEncoding encoding, const CA_WChar* text,
                                               int length) {
    const CodePage* page = FindCodePage(encoding);
    if (!page)
        return {};
    return ConvertCodePage<CCA_String, char>(Input(text, length), platform::kWideEncoding,
                                             page->name, page->maxBytesPerUnit);
}

CCA_WString CCA_StringConverter::utf8_to_unicode(const char* text, int length) {
    // One invalid sequence makes the whole result empty, unlike in local_to_unicode.
    return Transcode<CCA_WString, CA_WChar>(Input(text, length), OnInvalid::Fail);
}

CCA_String CCA_StringConverter::unicode_to_utf8(const CA_WChar* text, int length) {
    return Transcode<CCA_String, char>(Input(text, length), OnInvalid::Fail);
}

// Local text is treated as UTF-8 too, but with invalid input replaced instead of refused.
CCA_WString CCA_StringConverter::local_to_unicode(const char* text, int length) {
    return Transcode<CCA_WString, CA_WChar>(Input(text, length), OnInvalid::Replace);
}

CCA_String CCA_StringConverter::unicode_to_local(const CA_WChar* text, int length) {
    return Transcode<CCA_String, char>(Input(text, length), OnInvalid::Replace);
}

CCA_ArrayTemplate<unsigned int> CCA_StringConverter::unicode_to_ucs4(const CA_WChar* text,
                                                                     int length) {
    CCA_ArrayTemplate<unsigned int> codes;
    std::u16string_view rest = Input(text, length);
    // One element for each unit is enough, as a code point takes one or two: D83D DE00 fills one
    // of its two elements with 1F600, and the array is then cut to 1.
    if (codes.SetSize(CheckedCast<int>(rest.size()).value_or(0)) && codes.GetSize() > 0) {
        int count = 0;
        while (!rest.empty())
            codes[count++] = platform::TakeCodePoint(rest);
        codes.SetSize(count);
    }
    return codes;
}

CCA_WString CCA_StringConverter::ucs4_to_unicode(const unsigned int* codes, int count) {
    if (!codes || count < 1 || codes[0] == 0)
        return {};
    const std::span input(codes, static_cast<std::size_t>(count));
    // A code above FFFF becomes two units, hence the growth of 2.
    return Produce<CCA_WString, CA_WChar>(input.size(), 2, [&](std::span<CA_WChar> room) {
        std::size_t length = 0;
        for (const char32_t code : input)
            platform::PutCodePoint<CA_WChar>(code, [&](CA_WChar c) { room[length++] = c; });
        return std::optional(length);
    });
}

unsigned int CCA_StringConverter::unicode_to_charcode(CA_StringEncoding encoding, CA_WChar c) {
    const CCA_String bytes = unicode_to_mbs(encoding, &c, 1);
    unsigned int code = 0;
    // Going backwards puts the first byte lowest: bytes B0 A1 give A1B0. A failed conversion
    // leaves no bytes and so gives 0.
    for (int i = bytes.GetLength() - 1; i >= 0; --i)
        code = code << 8 | static_cast<unsigned char>(bytes[i]);
    return code;
}

CA_WChar CCA_StringConverter::charcode_to_unicode(CA_StringEncoding encoding, unsigned int code) {
    std::array<std::uint8_t, sizeof code> bytes{};
    ByteWriter(bytes).U32(code);
    const auto zeros = static_cast<int>(std::count(bytes.begin(), bytes.end(), 0));
    // Zero bytes are padding: leading ones are stepped over, trailing ones are cut off by the
    // length. With 00 00 41 42 the text starts at the third byte and is 2 long.
    const char* first = reinterpret_cast<const char*>(bytes.data()) + (bytes[0] == 0 ? zeros : 0);
    return mbs_to_unicode(encoding, first, static_cast<int>(bytes.size()) - zeros)[0];
}
