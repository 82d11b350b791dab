// Any font file, bare or in Embedded OpenType: loads it, and asks for names, metrics and glyphs.

#include <tessel/tessel.h>

#include "support.h"

namespace tessel::fuzz {
namespace {

// Loads the input as a font, from a stream or from a block of memory, then queries the face and a
// handful of glyphs, mostly just to see that the calls survive. Run loads the same bytes into a
// second font of the same manager, and both must end up with one face. Glyphs are asked for by
// index and then through character codes, with weight and slant derived from the index.
void AskAboutFace(CCA_Font& font) {
    font.GetPostscriptName();
    font.GetFamilyName();
    font.GetStyleName();
    for (const unsigned short language : {0x0000, 0x0409})
        font.GetFullName(language);
    font.GetBBox();
    font.GetAscent();
    font.GetDescent();
    font.GetEncoding();
}

void AskAboutGlyph(CCA_Font& font, unsigned int glyph) {
    const int index = static_cast<int>(glyph);
    font.GetGlyphWidth(index);
    font.GetGlyphHeight(index);
    font.GetGlyphBBox(index);
    const _CA_GlyphData data = font.GetGlyphData(index);
    // Each end is the index of a contour's last point, so it must be below the point count, not
    // equal to it.
    for (int i = 0; i < data.contourCount; ++i)
        Require(data.contourEnds[i] < data.pointCount, "a contour ends inside the outline");

    // Glyphs 0 to 5 reach all four combinations: 0 is slanted only, 1 bold only, 2 plain and 3
    // both.
    const int weight = glyph % 2 ? 700 : 0;
    const int italic = glyph % 3 == 0;
    font.GetGlyphPath(glyph, weight, italic);
    const CCA_Matrix matrix(24, 3, -2, 20, 0, 0);
    for (const auto type : {CA_GlyphBitmapType_Mono, CA_GlyphBitmapType_Gray}) {
        CCA_Point origin;
        const CCA_Dib* mask = font.GetGlyphBitmap(glyph, &matrix, type, weight, italic, origin);
        Require(!mask || mask->GetBPP() == (type == CA_GlyphBitmapType_Mono ? 1 : 8),
                "a mask is of the kind asked for");
    }
}

// Without a buffer, so that the engine has to read through it.
class PlainReader : public ICA_StreamReader {
public:
    explicit PlainReader(Input input) : m_reader(ReaderOf(input)) {}

    unsigned int GetSize() override { return m_reader->GetSize(); }
    unsigned int GetPosition() override { return m_reader->GetPosition(); }
    int SetPosition(unsigned int position) override { return m_reader->SetPosition(position); }
    int ReadBlock(void* buffer, unsigned int size) override {
        return m_reader->ReadBlock(buffer, size);
    }

private:
    ReaderPtr m_reader;
};

bool LoadData(CCA_Font& font, Input input) {
    // The block is given up before the call, so ownership passes on whether or not loading
    // succeeds.
    auto block = Buffer<std::uint8_t>::CopyOf(input);
    return font.LoadFromData(block.Release(), static_cast<int>(input.size()), 1);
}

bool LoadStream(CCA_Font& font, Input input) {
    auto reader = std::make_unique<PlainReader>(input);
    // The reader is released only once the font has accepted it; after a failure it is deleted
    // here.
    return font.LoadFromStream(reader.get(), 1) && reader.release();
}

}  // namespace

void Run(Input input) {
    if (input.empty())
        return;
    // Declared before the fonts that point to it, so it is destroyed after them.
    CCA_FontMgr manager;
    CCA_Font font(&manager);
    const bool asStream = input.back() % 2 == 0;
    // An even last byte tries the stream first. If that fails, the same font is loaded from
    // memory, and only a failure there ends the run.
    if (!(asStream && LoadStream(font, input)) && !LoadData(font, input))
        return;

    CCA_Font twin(&manager);
    Require(LoadData(twin, input) && twin.GetFontFace() == font.GetFontFace(),
            "equal bytes share a face");
    AskAboutFace(font);
    for (unsigned int glyph = 0; glyph < 6; ++glyph)
        AskAboutGlyph(font, glyph);
    for (const char32_t code : {U'A', U'é', U'中'})
        AskAboutGlyph(font, font.GlyphIndexFromCharCode(code));
}

}  // namespace tessel::fuzz
