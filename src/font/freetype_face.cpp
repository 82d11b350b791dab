/*
 * Opens a font from memory or through a reader with FreeType, and answers for its names, encoding,
 * measurements, outlines and bitmaps. Both public ways of opening end in the private Open(), which
 * also sets the nominal size and the character map that later calls rely on. Glyph measurements,
 * outlines and bitmaps go through Load(), which fills the face's single glyph slot, so a new load
 * overwrites the last result. ReadStream() notes a failed read in m_readFailed, and Open() and
 * Load() check it even when FreeType reports success.
 */
#include "font/freetype_face.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>

#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_IDS_H

#include <tessel/dib.h>
#include <tessel/path.h>
#include <tessel/string_converter.h>

#include "font/font_stream.h"
#include "font/freetype_glyph.h"
#include "font/freetype_library.h"
#include "font/glyph_scale.h"

namespace tessel {
namespace {

// In order of preference: Open() stops at the first one that the face has. Unicode leads, as
// GlyphOf() can then look characters up without conversion.
constexpr FT_Encoding kPreferredEncodings[] = {
    FT_ENCODING_UNICODE,      FT_ENCODING_PRC,           FT_ENCODING_BIG5,
    FT_ENCODING_SJIS,         FT_ENCODING_WANSUNG,       FT_ENCODING_JOHAB,
    FT_ENCODING_MS_SYMBOL,    FT_ENCODING_ADOBE_LATIN_1, FT_ENCODING_ADOBE_STANDARD,
    FT_ENCODING_ADOBE_EXPERT, FT_ENCODING_ADOBE_CUSTOM,  FT_ENCODING_APPLE_ROMAN};

struct EncodingInfo {
    FT_Encoding tag;
    CA_FontEncodingType type;
    std::optional<CA_StringEncoding> codePage = {};  // Where characters must be converted.
};

constexpr EncodingInfo kEncodings[] = {
    {FT_ENCODING_UNICODE, CA_FontEncodingType_Unicode},
    {FT_ENCODING_ADOBE_STANDARD, CA_FontEncodingType_AdobeStandard},
    {FT_ENCODING_ADOBE_EXPERT, CA_FontEncodingType_AdobeExpert},
    {FT_ENCODING_ADOBE_LATIN_1, CA_FontEncodingType_AdobeLatin1},
    {FT_ENCODING_OLD_LATIN_2, CA_FontEncodingType_OldLatin2},
    {FT_ENCODING_APPLE_ROMAN, CA_FontEncodingType_AppleRoman},
    {FT_ENCODING_ADOBE_CUSTOM, CA_FontEncodingType_AdobeCustom},
    {FT_ENCODING_MS_SYMBOL, CA_FontEncodingType_MsSymbol},
    {FT_ENCODING_PRC, CA_FontEncodingType_Prc, CA_StringEncoding_Gb18030},
    {FT_ENCODING_BIG5, CA_FontEncodingType_Big5, CA_StringEncoding_Big5},
    {FT_ENCODING_SJIS, CA_FontEncodingType_ShiftJis, CA_StringEncoding_ShiftJis},
    {FT_ENCODING_JOHAB, CA_FontEncodingType_Johab, CA_StringEncoding_Johab},
    {FT_ENCODING_WANSUNG, CA_FontEncodingType_Wansung, CA_StringEncoding_Hangul},
};

EncodingInfo EncodingOf(const FT_FaceRec& face) {
    for (const EncodingInfo& encoding : kEncodings) {
        // A face may have no character map selected. It then counts as having no encoding, and
        // GlyphOf() passes its codes on unconverted.
        if (face.charmap && face.charmap->encoding == encoding.tag)
            return encoding;
    }
    return {FT_ENCODING_NONE, CA_FontEncodingType_None};
}

// The converter packs a character's bytes with the first one lowest; a font has it highest.
unsigned int FirstByteHighest(unsigned int packed) {
    // A packed 0xA1B0 has 0xB0 as its first byte and becomes 0xB0A1. A single byte stays as it is.
    // The loop ends at the first zero byte above the lowest.
    unsigned int code = 0;
    do {
        code = code << CHAR_BIT | (packed & UCHAR_MAX);
        packed >>= CHAR_BIT;
    } while (packed & UCHAR_MAX);
    return code;
}

// Names are big-endian UTF-16. One of odd length cannot be, and is taken as little-endian.
CCA_WString DecodeName(std::span<const FT_Byte> bytes) {
    const int length = static_cast<int>((bytes.size() + 1) / 2);
    // The index parity of the high bytes: 0 for an even length, 1 for an odd one. So 00 41 gives
    // U+0041, and so does the start of 41 00 42, whose last byte becomes a unit of its own.
    const std::size_t highByte = bytes.size() % 2;
    CCA_WString name;
    CA_WChar* text = name.GetBuffer(length);
    if (!text)
        return name;
    // The loop below merges bytes with OR and so needs zeroed units. The one beyond the length is
    // the terminator.
    std::fill_n(text, length + 1, u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[i / 2] |= static_cast<CA_WChar>(i % 2 == highByte ? bytes[i] << CHAR_BIT : bytes[i]);
    name.ReleaseBuffer();
    return name;
}

bool IsWebFont(FT_StreamRec& stream) {
    constexpr std::string_view kTagStart = "wOF";  // Of WOFF and WOFF2.
    std::array<unsigned char, kTagStart.size()> start{};
    // This goes through ReadStream(), so the stream must be fully set up before. In a file that is
    // too short the array keeps its zeros and does not match.
    stream.read(&stream, 0, start.data(), start.size());
    return std::ranges::equal(start, kTagStart);
}

// In 26.6 pixels: for each 100 of weight, 0.6 of a 72nd of the nominal em.
int EmboldeningOf(const FT_FaceRec& face, int weight) {
    constexpr FT_Long kStepsPerEm = 72;
    constexpr double kStrength = 0.6;
    constexpr double kNormalWeight = 400;
    constexpr double kWeightPerStep = 100;
    // At the nominal 64 pixels an em is 4096 units and a step is 56. Weight 700 then gives 56 *
    // 0.6 * 3, about 100 units or 1.6 pixels. Weight 400 gives 0, and a lower one is negative and
    // thins the outline.
    const FT_Long step = FT_MulFix(face.units_per_EM, face.size->metrics.x_scale) / kStepsPerEm;
    return SaturateToInt(static_cast<double>(step) * kStrength * (weight - kNormalWeight) /
                         kWeightPerStep);
}

// A few bytes of a font can claim an outline a thousand ems across, whose mask would take a
// gigabyte at the size of ordinary text and stay in the cache.
bool IsOutOfProportion(const FT_Outline& outline, const CCA_Matrix& matrix) {
    constexpr double kHarmlessPixels = 2048 * 2048;
    constexpr double kMostSquareEms = 64;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    const auto extent = [](FT_Pos from, FT_Pos to) {
        return (static_cast<double>(to) - static_cast<double>(from)) / kOutlineUnitsPerPixel;
    };
    const double pixels = extent(box.xMin, box.xMax) * extent(box.yMin, box.yMax);
    const double em =
        std::max(std::abs(matrix.a) + std::abs(matrix.c), std::abs(matrix.b) + std::abs(matrix.d));
    // Both limits must be passed. At 20 pixels per em, 64 square ems are only 25600 pixels, but
    // masks up to 4194304 still pass. At 1000 pixels per em the second limit is 64 million, so a
    // large but ordinary glyph is drawn.
    return pixels > kHarmlessPixels && pixels > kMostSquareEms * em * em;
}

}  // namespace

bool FreeTypeFace::Open(FT_Library library, std::span<const std::uint8_t> bytes, int index) {
    FT_Open_Args source{};
    source.flags = FT_OPEN_MEMORY;
    source.memory_base = bytes.data();
    source.memory_size = static_cast<FT_Long>(bytes.size());
    return Open(library, source, index);
}

bool FreeTypeFace::Open(FT_Library library, ICA_StreamReader& reader, int index) {
    const auto [content, size] = InspectFontStream(reader);
    if (content)
        return Open(library, {content, size}, index);
    m_reader = &reader;
    m_stream.size = size;
    // FreeType keeps the address of m_stream, and the stream that of this object, for as long as
    // the face is open. The object must therefore stay where it is.
    m_stream.descriptor.pointer = this;
    m_stream.read = ReadStream;
    // FreeType unpacks these whole anyway, and leaks when it does so from a stream of ours.
    if (IsWebFont(m_stream)) {
        // Kept in a member because FreeType goes on reading from these bytes while the face is
        // open.
        m_content = Buffer<std::uint8_t>::Allocate(size);
        const bool read = m_content && ReadFontStream(reader, 0, m_content.span());
        // When memory or the read fails, the empty span makes FreeType refuse the font, so the
        // caller gets false.
        return Open(library, read ? m_content.span() : std::span<std::uint8_t>(), index);
    }
    FT_Open_Args source{};
    source.flags = FT_OPEN_STREAM;
    source.stream = &m_stream;
    return Open(library, source, index);
}

bool FreeTypeFace::Open(FT_Library library, const FT_Open_Args& source, int index) {
    // For a negative index FreeType only probes the file, and gives a face without glyphs.
    FT_Face face = nullptr;
    if (index >= 0 && OpenFaceInProportion(library, source, index, face) == FT_Err_Ok)
        m_face.reset(face);
    // FreeType does without most tables that it cannot read, which would leave a crippled face.
    if (!m_face || m_readFailed) {
        std::fputs(" There is some error when New Face ", stderr);
        return false;
    }
    // A width of 0 means the same as the height. GlyphPath(), GlyphBitmap() and EmboldeningOf()
    // depend on this size.
    FT_Set_Pixel_Sizes(face, 0, kNominalPixelsPerEm);
    for (const FT_Encoding encoding : kPreferredEncodings) {
        if (FT_Select_Charmap(face, encoding) == FT_Err_Ok)
            break;
    }
    return true;
}

// The number of bytes delivered. A count of 0 is a seek, for which 0 means success.
unsigned long FreeTypeFace::ReadStream(FT_Stream stream, unsigned long offset,
                                       unsigned char* buffer, unsigned long count) {
    auto& self = *static_cast<FreeTypeFace*>(stream->descriptor.pointer);
    // A read across the end is cut short: 20 bytes at offset 90 of 100 become 10. One that starts
    // at or past the end gives 0 and does not count as failed.
    const unsigned long length = offset < stream->size ? std::min(count, stream->size - offset) : 0;
    if (length == 0 || ReadFontStream(*self.m_reader, offset, {buffer, length}))
        return length;
    // FreeType may carry on after a short read, so the failure is kept for Open() and Load() to
    // see.
    self.m_readFailed = true;
    return 0;
}

CCA_WString FreeTypeFace::FullName(unsigned short languageId) {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(m_face.get());
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(m_face.get(), i, &name) == FT_Err_Ok &&
            name.name_id == TT_NAME_ID_FULL_NAME && name.language_id == languageId &&
            name.string_len > 0)
            return DecodeName({name.string, name.string_len});
    }
    return {};
}

CCA_Rect FreeTypeFace::Box() const {
    const FT_BBox& box = m_face->bbox;
    return {Scaled(box.xMin), Scaled(box.yMin), Scaled(box.xMax), Scaled(box.yMax)};
}

CA_FontEncodingType FreeTypeFace::Encoding() const {
    return EncodingOf(*m_face).type;
}

unsigned int FreeTypeFace::GlyphOf(unsigned int code) {
    constexpr unsigned int kSymbolArea = 0xF000;
    const EncodingInfo encoding = EncodingOf(*m_face);
    // Symbol fonts keep their characters from U+F000 on, so 0x41 is looked up as 0xF041. A code
    // already in that area is unchanged.
    if (encoding.type == CA_FontEncodingType_MsSymbol)
        return FT_Get_Char_Index(m_face.get(), code | kSymbolArea);
    if (!encoding.codePage)
        return FT_Get_Char_Index(m_face.get(), code);
    const unsigned int packed =
        CCA_StringConverter::unicode_to_charcode(*encoding.codePage, static_cast<CA_WChar>(code));
    // A character that the code page lacks gets glyph 0, the missing glyph.
    return packed == 0 ? 0 : FT_Get_Char_Index(m_face.get(), FirstByteHighest(packed));
}

CCA_Rect FreeTypeFace::GlyphBox(int glyph) {
    const FT_Glyph_Metrics metrics = MetricsOf(glyph);
    const int left = Scaled(metrics.horiBearingX);
    const int upper = Scaled(metrics.horiBearingY);
    // The sums are made in 64 bits because each operand may already be clamped to the range of
    // int. A glyph that fails to load has zero metrics and gives an empty box.
    return {left, SaturateToInt(std::int64_t{upper} - Scaled(metrics.height)),
            SaturateToInt(std::int64_t{left} + Scaled(metrics.width)), upper};
}

_CA_GlyphData FreeTypeFace::GlyphData(int glyph) {
    const FT_Outline& outline = m_face->glyph->outline;
    // The load has to come first, as it fills the outline that the reference stands for. The tags
    // and contours returned below stay in FreeType's slot, so the result holds only until the next
    // load.
    if (!LoadUnscaled(glyph) || !m_points.Resize(outline.n_points))
        return {};
    std::transform(outline.points, outline.points + outline.n_points, m_points.begin(),
                   [](const FT_Vector& point) {
                       return CA_GlyphPoint{SaturateToInt(point.x), SaturateToInt(point.y)};
                   });
    // Later releases of FreeType hold the same values in unsigned types.
    return {static_cast<short>(outline.n_contours),
            static_cast<short>(outline.n_points),
            m_points.data(),
            reinterpret_cast<char*>(outline.tags),
            reinterpret_cast<short*>(outline.contours),
            outline.flags};
}

std::unique_ptr<CCA_Path> FreeTypeFace::GlyphPath(unsigned int glyph, int weight, int italic) {
    // A tricky font puts its glyphs together with its hinting instructions.
    const bool needsHints = FT_IS_SFNT(m_face) && FT_IS_TRICKY(m_face);
    // A path needs an outline, so embedded bitmaps are passed over. Hinting would fit the shape to
    // the pixels of the nominal size, while a path is used at any size.
    const FT_Int32 flags = FT_LOAD_NO_BITMAP | (needsHints ? 0 : FT_LOAD_NO_HINTING);
    return LoadStyled(glyph, flags, weight, italic) ? PathOf(m_face->glyph->outline) : nullptr;
}

std::unique_ptr<CCA_Dib> FreeTypeFace::GlyphBitmap(unsigned int glyph, const CCA_Matrix& matrix,
                                                   CA_GlyphBitmapType type, int weight, int italic,
                                                   CCA_Point& origin) {
    const bool mono = type == CA_GlyphBitmapType_Mono;
    if (!mono && type != CA_GlyphBitmapType_Gray)
        return nullptr;

    // FreeType's y grows upwards. The matrix is taken off again so that no later glyph gets it.
    const auto [a, b, c, d] = FixedScaleOf(matrix);
    // FT_Matrix is ordered xx, xy, yx, yy, so c comes before b. Turning y over on both sides
    // changes the sign of just these two.
    FT_Matrix transform = {a, -FT_Fixed{c}, -FT_Fixed{b}, d};
    FT_Set_Transform(m_face.get(), &transform, nullptr);
    const bool loaded = LoadStyled(glyph, FT_LOAD_DEFAULT, weight, italic);
    FT_Set_Transform(m_face.get(), nullptr, nullptr);

    FT_GlyphSlot slot = m_face->glyph;
    // The check must precede the rendering, which allocates the mask outside the block limit that
    // applies while a glyph is loaded.
    if (!loaded || IsOutOfProportion(slot->outline, matrix) ||
        FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != FT_Err_Ok)
        return nullptr;
    auto mask = MaskOf(slot->bitmap, type);
    // The caller's origin is left alone when there is no mask.
    if (mask)
        origin = {slot->bitmap_left, slot->bitmap_top};
    return mask;
}

int FreeTypeFace::Scaled(FT_Pos fontUnits) const {
    constexpr std::int64_t kUnitsPerEm = 1000;
    // Clamping first keeps the product below within 64 bits. With 2048 units per em, 1229 becomes
    // 600 and -410 becomes -200, as the division drops the fraction. A face without an em size
    // gets its values back unscaled.
    const int value = SaturateToInt(fontUnits);
    const int em = m_face->units_per_EM;
    return em == 0 ? value : SaturateToInt(value * kUnitsPerEm / em);
}

// FreeType takes metrics that it cannot read as zero, which would misplace the glyph.
bool FreeTypeFace::Load(unsigned int glyph, FT_Int32 flags) {
    // Cleared for each load, so that one failed read does not spoil later glyphs.
    m_readFailed = false;
    return LoadGlyphInProportion(m_face.get(), glyph, flags) == FT_Err_Ok && !m_readFailed;
}

bool FreeTypeFace::LoadUnscaled(int glyph) {
    return Load(static_cast<unsigned int>(glyph),
                FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH);
}

FT_Glyph_Metrics FreeTypeFace::MetricsOf(int glyph) {
    return LoadUnscaled(glyph) ? m_face->glyph->metrics : FT_Glyph_Metrics{};
}

// Loads a glyph and makes up the weight and the slant that the face lacks.
bool FreeTypeFace::LoadStyled(unsigned int glyph, FT_Int32 flags, int weight, int italic) {
    if (!Load(glyph, flags))
        return false;
    // Weight 0 asks for no change, and a face that is already bold is not thickened again. The
    // outline grows half as much in height as in width. The changes touch only the slot, so the
    // next load starts from the plain glyph.
    if (weight != 0 && !BoldFlag()) {
        const int strength = EmboldeningOf(*m_face, weight);
        FT_Outline_EmboldenXY(&m_face->glyph->outline, strength, strength / 2);
    }
    if (italic && !ItalicFlag())
        FT_GlyphSlot_Oblique(m_face->glyph);
    return true;
}

}  // namespace tessel
