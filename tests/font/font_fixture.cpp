#include "font_fixture.h"

#include <cmath>
#include <cstring>

#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

namespace tessel::test {
namespace {

void AppendLittle(Bytes& bytes, std::size_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendBig(Bytes& bytes, std::initializer_list<std::size_t> values, int size) {
    for (const std::size_t value : values) {
        AppendLittle(bytes, value, size);
        std::reverse(bytes.end() - size, bytes.end());
    }
}

std::size_t TagOf(const char* name) {
    return FT_MAKE_TAG(name[0], name[1], name[2], name[3]);
}

// The table's entry in the directory, which comes before all else.
Bytes::iterator EntryOf(Bytes& font, std::string_view tag) {
    return std::search(font.begin(), font.end(), tag.begin(), tag.end());
}

// Appends a table, and makes it the one that the directory has under `tag`.
void PlaceTable(Bytes& font, std::string_view tag, const Bytes& table) {
    Bytes place;
    AppendBig(place, {font.size(), table.size()}, 4);
    std::copy(place.begin(), place.end(), EntryOf(font, tag) + 8);
    font.insert(font.end(), table.begin(), table.end());
}

}  // namespace

Bytes BitmapFont(const std::string& family, int depth, const std::string& row) {
    return ToBytes("STARTFONT 2.1\nFONT test\nSIZE 64 72 72 " + std::to_string(depth) +
                   "\nFONTBOUNDINGBOX 16 1 0 0\nSTARTPROPERTIES 6\nFAMILY_NAME \"" + family +
                   "\"\nPIXEL_SIZE 64\nFONT_ASCENT 48\nFONT_DESCENT 16\n"
                   "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\n"
                   "STARTCHAR A\nENCODING 65\nSWIDTH 266 0\nDWIDTH 17 0\nBBX 16 1 2 3\nBITMAP\n" +
                   row + "\nENDCHAR\nENDFONT\n");
}

Bytes WithCharacterMap(Bytes font, int encodingId, unsigned int code, unsigned int glyph) {
    Bytes table;
    AppendBig(table, {0, 1, 3, static_cast<std::size_t>(encodingId), 0, 12, 12, 0}, 2);
    AppendBig(table, {28, 0, 1, code, code, glyph}, 4);
    PlaceTable(font, "cmap", table);
    // Or FreeType would make a Unicode map from the glyphs' names.
    *EntryOf(font, "post") = 'x';
    return font;
}

Bytes WithHugeGlyphImage(Bytes font) {
    Bytes table;
    AppendBig(table, {0x00010001, 1, 12, 64 << 16 | 72, 12, 61, 0, TagOf("png ")}, 4);
    AppendBig(table, {TagOf("\x89PNG"), TagOf("\r\n\x1A\n"), 13, TagOf("IHDR"), 12000, 12000}, 4);
    AppendBig(table, {8, 6, 0, 0, 0}, 1);
    AppendBig(table, {0x51458CF1, 0, TagOf("IDAT")}, 4);  // The header's CRC, and no pixels.
    std::copy_n("sbix", 4, EntryOf(font, "post"));
    PlaceTable(font, "sbix", table);
    return font;
}

Bytes WithUnitsPerEm(Bytes font, std::uint8_t units) {
    const auto offset = EntryOf(font, "head") + 8;
    const auto head = font.begin() + (offset[1] << 16 | offset[2] << 8 | offset[3]);
    head[18] = 0;
    head[19] = units;
    return font;
}

Bytes WithTail(Bytes font, bool swapped) {
    // After whole runs of seven, the two words go into the same sum.
    font.resize((font.size() + 27) / 28 * 28, '\n');
    AppendLittle(font, swapped ? 1 : 2, 4);
    AppendLittle(font, swapped ? 2 : 1, 4);
    return font;
}

Bytes WrappedInEot(Bytes font, std::uint32_t version, bool masked) {
    Bytes rest;
    const auto appendField = [&rest](int leadSize, int lengthSize) {
        rest.resize(rest.size() + static_cast<std::size_t>(leadSize));
        AppendLittle(rest, 6, lengthSize);
        rest.insert(rest.end(), 6, 'x');
    };
    for (int i = 0; i < (version == 0x00010000 ? 4 : 5); ++i)
        appendField(2, 2);
    if (version == 0x00020002) {
        appendField(10, 2);
        appendField(4, 4);
    }
    for (const std::uint8_t byte : font)
        rest.push_back(masked ? byte ^ 0x50 : byte);

    Bytes block;
    for (const std::size_t word : {80 + rest.size(), font.size(), std::size_t{version}})
        AppendLittle(block, word, 4);
    AppendLittle(block, masked ? 0x10000000 : 0, 4);
    block.resize(34);
    AppendLittle(block, 0x504C, 2);
    block.resize(80);
    block.insert(block.end(), rest.begin(), rest.end());
    return block;
}

Bytes WebFontClaiming(std::size_t tableSize) {
    Bytes font = ToBytes("wOFF");
    AppendBig(font, {0x00010000, 68, 0x00010000, 28 + tableSize, 0, 0, 0, 0, 0, 0}, 4);
    AppendBig(font, {TagOf("head"), 64, 4, tableSize, 0, 0}, 4);
    return font;
}

int Load(ICA_Font& font, Bytes data) {
    return font.LoadFromData(data.data(), static_cast<int>(data.size()), 0);
}

ICA_StreamReader* NewReader(const Bytes& data) {
    return ICA_StreamReader::CreateMemoryStreamReader(NewBlock(data),
                                                      static_cast<unsigned int>(data.size()), 1);
}

unsigned char* NewBlock(const Bytes& data) {
    void* block = CA_AllocMemory(static_cast<unsigned int>(data.size()));
    return static_cast<unsigned char*>(std::memcpy(block, data.data(), data.size()));
}

std::string ErrorsOf(const std::function<void()>& work) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    work();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    return errors;
}

Picture PictureOf(const CCA_Dib* mask, CCA_Point origin) {
    if (!mask)
        return {};
    Picture picture = {origin.x, origin.y, mask->GetWidth(), {}};
    const int rowSize = (mask->GetWidth() * mask->GetBPP() + 7) / 8;
    for (int y = 0; y < mask->GetHeight(); ++y)
        picture.rows.emplace_back(mask->GetScanline(y), mask->GetScanline(y) + rowSize);
    return picture;
}

ReferenceFace::ReferenceFace(const char* path, int index) {
    FT_Init_FreeType(&m_library);
    EXPECT_EQ(FT_New_Face(m_library, path, index, &m_face), 0) << path;
    FT_Set_Pixel_Sizes(m_face, 0, 64);
}

Picture ReferenceFace::Draw(unsigned int glyph, const CCA_Matrix& matrix, CA_GlyphBitmapType type,
                            int strength, bool slanted) const {
    const auto fixed = [](float member) { return std::lround(member * 1024); };
    FT_Matrix transform = {fixed(matrix.a), fixed(-matrix.c), fixed(-matrix.b), fixed(matrix.d)};
    FT_Set_Transform(m_face, &transform, nullptr);
    FT_Load_Glyph(m_face, glyph, FT_LOAD_DEFAULT);
    FT_Set_Transform(m_face, nullptr, nullptr);
    FT_GlyphSlot slot = m_face->glyph;
    FT_Outline_EmboldenXY(&slot->outline, strength, strength / 2);
    if (slanted)
        FT_GlyphSlot_Oblique(slot);
    const bool mono = type == CA_GlyphBitmapType_Mono;
    FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);

    const FT_Bitmap& bitmap = slot->bitmap;
    Picture picture = {slot->bitmap_left, slot->bitmap_top, static_cast<int>(bitmap.width), {}};
    for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
        const std::uint8_t* row = bitmap.buffer + y * bitmap.pitch;
        picture.rows.emplace_back(row, row + (mono ? (bitmap.width + 7) / 8 : bitmap.width));
    }
    return picture;
}

PrivateFonts::PrivateFonts(const std::vector<std::string>& patterns)
    : m_configuration("FONTCONFIG_FILE", (m_folder / "fonts.conf").c_str()) {
    m_folder.Run("mkdir fonts");
    for (const std::string& pattern : patterns)
        m_folder.Run(std::string("ln -s ") + kFontFolder + "/" + pattern + " fonts/");
    WriteFile(
        m_folder / "fonts.conf",
        ToBytes("<fontconfig><dir>" + m_folder / "fonts" + "</dir><cachedir>" + m_folder / "cache" +
                "</cachedir><alias><family>Symbol</family><prefer><family>Liberation Sans</family>"
                "</prefer></alias><match><edit name='family' mode='append_last'>"
                "<string>DejaVu Sans</string></edit></match></fontconfig>"));
}

}  // namespace tessel::test
