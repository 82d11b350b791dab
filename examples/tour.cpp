// The whole road through the library: writes a package of XML and images, opens it again and draws
// the page that it describes. The format is made up for this example; it is not OFD.
//
//     tour FOLDER

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <tessel/tessel.h>

namespace {

// Packs this XML and two computed images into a ZIP file on disk, then opens that file and draws
// the page it describes to a PNG. WritePackage and DrawPage meet only in the file, so the Source
// attributes here must equal the names under which WritePackage adds the images. DrawPage hands
// each child of the root to DrawImage or DrawText, and both draw through one PageClip. Check and
// Own end the program on a null or zero result, so the code after them uses results without
// testing. All of it runs between CCA_Context's Create and Destroy in main.
constexpr const char* kPageXml = R"(<Page Width="720" Height="400">
  <Image Source="Res/dusk.jpg" X="40" Y="40" Width="320" Height="320"/>
  <Image Source="Res/rings.png" X="40" Y="40" Width="320" Height="320"/>
  <Text Font="Helvetica-Bold" Size="64" X="400" Y="130">tessel</Text>
  <Text Font="宋体" Size="40" X="400" Y="205">版式文档基础库</Text>
  <Text Font="Times-Italic" Size="24" X="400" Y="265">Packed, parsed, decoded</Text>
  <Text Font="Times-Italic" Size="24" X="400" Y="297">and drawn through a clip.</Text>
</Page>)";

// Colours are 32-bit values with the opacity in the top byte, the same layout that Channel's
// shifts build; 0xFF there is opaque.
constexpr unsigned int kPaper = 0xFFFAF7F0;
constexpr unsigned int kInk = 0xFF1F2A44;

// The library reports failure as null or 0, and throws nothing.
template <class T>
T Check(T result, const char* step) {
    // Works for pointers, ints and bools alike, but a call whose success value is 0 must be
    // compared first, as DrawPage does with Parse.
    if (!result) {
        std::fprintf(stderr, "tour: cannot %s\n", step);
        std::exit(EXIT_FAILURE);
    }
    return result;
}

// What a factory returns is the caller's to delete.
template <class T>
std::unique_ptr<T> Own(T* object, const char* step) {
    // Check runs before the pointer is wrapped, so the result is never empty.
    return std::unique_ptr<T>(Check(object, step));
}

// A square bitmap, with colours from a function of the position between -1 and 1.
template <class Shader>
std::unique_ptr<CCA_Dib> Paint(int size, CA_DibFormat format, Shader colourAt) {
    auto bitmap = Own(new CCA_Dib, "make a bitmap");
    Check(bitmap->Create(size, size, format), "make a bitmap");
    // Pixel 0 maps to -1 and the middle to 0, but 1 is never reached: with a size of 96, pixel 95
    // gives 2.0 * 95 / 96 - 1, about 0.98. The 2.0 keeps the division out of integers.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            bitmap->SetPixel({x, y}, colourAt(2.0 * x / size - 1, 2.0 * y / size - 1));
    }
    return bitmap;
}

// Clamps before converting, so a level outside 0 to 1 can neither wrap round nor spill into the
// neighbouring channel. A level of 0.5 with a shift of 16 gives 127.5, cut to 127, thus 0x7F0000.
unsigned int Channel(double level, int shift) {
    return static_cast<unsigned int>(255 * std::fmin(std::fmax(level, 0), 1)) << shift;
}

// Opaque throughout. Down the picture the channel at bit 16 rises from 0.15 to just over 1, which
// Channel clamps, while the one at bit 0 falls from 0.85 to about 0.25.
unsigned int Dusk(double x, double y) {
    return Channel(1, 24) | Channel(0.6 + 0.45 * y, 16) | Channel(0.4 + 0.2 * y + 0.1 * x, 8) |
           Channel(0.55 - 0.3 * y, 0);
}

// White everywhere, with only the opacity varying: at most 0.4 * 255 = 102, and 0 where the cosine
// is negative, which leaves clear gaps between the rings.
unsigned int Rings(double x, double y) {
    return Channel(0.4 * std::cos(22 * std::hypot(x - 0.3, y - 0.3)), 24) | 0xFFFFFF;
}

void AddFile(ICA_ZipCreator& package, const char* name, ICA_StreamReader* content) {
    // The entry stays owned here. AddEntry only borrows it, and it is deleted on return, before
    // WritePackage calls Finish.
    const auto entry = Own(CCA_Context::Get()->GetZipFactory()->CreateZipEntry(), "make an entry");
    entry->SetName(name);
    entry->SetMethod(CA_ZIPCompressMethod_Deflate);
    entry->SetData(Check(content, "encode a file"), /*deferCompression=*/1);  // Takes the reader.
    Check(package.AddEntry(entry.get()), "write an entry");
}

void WritePackage(const std::string& path) {
    const auto file =
        Own(ICA_StreamWriter::CreateFileStreamWriter(path.c_str()), "create the file");
    // Declared after the writer it uses, so it is destroyed first. Both are gone when this
    // function returns, before DrawPage opens the same path.
    const auto package =
        Own(CCA_Context::Get()->GetZipFactory()->CreateZipCreator(file.get()), "start the package");

    // A modifiable copy, because the reader takes a non-const pointer. It lives until the function
    // ends, so the bytes outlast Finish.
    std::string xml = kPageXml;
    AddFile(*package, "Page.xml",
            ICA_StreamReader::CreateMemoryStreamReader(reinterpret_cast<unsigned char*>(xml.data()),
                                                       static_cast<unsigned int>(xml.size())));
    // JPEG stores no opacity, so this one is painted without it; the rings need theirs and go into
    // a PNG.
    const auto dusk = Paint(96, CA_DibFormat_Bgr24, Dusk);
    AddFile(*package, "Res/dusk.jpg", CA_CreateReaderFromDIB(dusk.get(), CA_ImageFormat_Jpeg));
    const auto rings = Paint(256, CA_DibFormat_Bgra32, Rings);
    AddFile(*package, "Res/rings.png", CA_CreateReaderFromDIB(rings.get(), CA_ImageFormat_Png));
    Check(package->Finish(), "finish the package");
}

// A disc for the images, and a rectangle beside it for the text.
class PageClip : public CCA_Region {
public:
    // The disc spans 320 pixels for a range of 2, or 160 pixels per unit, so the factor 160 lets
    // the opacity fall from full to nothing over one pixel, ending at a radius of 0.99 * 160 =
    // 158.4 pixels. That gives a smooth edge.
    PageClip() : CCA_Region(CCA_Rect(380, 40, 700, 360)) {
        const auto disc = Paint(320, CA_DibFormat_Bgra32, [](double x, double y) {
            return Channel(160 * (0.99 - std::hypot(x, y)), 24);
        });
        UnionMaskF(40, 40, Own(disc->GetAlpha(), "make a mask").get());
    }

    void VirtualSlot4() override {}
    void VirtualSlot5() override {}
};

// Only the reader is owned by the caller. The entry that Find gives is checked but left to the
// package.
std::unique_ptr<ICA_StreamReader> Open(ICA_Zip& package, const char* name) {
    return Own(Check(package.Find(name), "find an entry")->OpenDataReader(), "unpack an entry");
}

void DrawImage(CCA_Dib& page, const CCA_Region& clip, ICA_XMLNode& node, ICA_Zip& package) {
    const auto file = Open(package, node.GetAttribute("Source", ""));
    const auto image = Own(CA_LoadBitmapFromStream(file.get()), "decode an image");

    // Built at the origin and then moved, so that Width and Height become edges: X 40 and Width
    // 320 give 40 to 360, which is the square that holds PageClip's disc.
    CCA_Rect box(0, 0, node.GetAttributeInt("Width", 0), node.GetAttributeInt("Height", 0));
    box.OffsetRect(node.GetAttributeInt("X", 0), node.GetAttributeInt("Y", 0));
    const auto stretched = Own(image->StretchTo(box.Width(), box.Height()), "stretch an image");
    page.CompositeBitmap(box, stretched.get(), {0, 0}, CA_BlendMode_Normal, &clip);
}

void DrawText(CCA_Dib& page, const CCA_Region& clip, ICA_XMLNode& node) {
    CCA_Font font;
    Check(font.LoadFont(node.GetAttributeW("Font", u""), nullptr, CA_FontCharset_Default, 0, 0),
          "load a font");
    const float size = node.GetAttributeFloat("Size", 12);
    const CCA_Matrix emToPixels(size, 0, 0, size, 0, 0);
    // Kept as a float and rounded afresh for each glyph, so rounding errors do not add up along
    // the line.
    float pen = node.GetAttributeFloat("X", 0);
    const int baseline = node.GetAttributeInt("Y", 0);

    // Whole code points, so a character that takes two UTF-16 units is still looked up as one
    // glyph.
    for (const unsigned int character : CCA_StringConverter::unicode_to_ucs4(node.GetContentW())) {
        const unsigned int glyph = font.GlyphIndexFromCharCode(character);
        CCA_Point origin;
        // The mask is the font manager's. A space has none.
        if (const CCA_Dib* mask =
                font.GetGlyphBitmap(glyph, &emToPixels, CA_GlyphBitmapType_Gray, 0, 0, origin)) {
            CCA_Rect box(0, 0, mask->GetWidth(), mask->GetHeight());
            // The origin runs from the pen to the mask's left edge and from the baseline up to its
            // top. Since y grows downwards, it is subtracted: baseline 130 and origin.y 46 put the
            // top at 84.
            box.OffsetRect(static_cast<int>(std::lround(pen)) + origin.x, baseline - origin.y);
            page.CompositeMask(box, mask, kInk, {0, 0}, CA_BlendMode_Normal, &clip);
        }
        // Glyph widths are in thousandths of the font size: a width of 500 at size 64 moves the
        // pen 32 pixels. This stands outside the block above so that spaces advance too.
        pen += size * static_cast<float>(font.GetGlyphWidth(static_cast<int>(glyph))) / 1000;
    }
}

void DrawPage(const std::string& packagePath, const std::string& pagePath) {
    const CCA_Context& context = *CCA_Context::Get();
    const auto file =
        Own(ICA_StreamReader::CreateFileStreamReader(packagePath.c_str()), "open the file");
    const auto parser = Own(context.GetZipFactory()->CreateZipParser(), "make a parser");
    // Parse returns 0 for success, unlike the calls that Check can test directly.
    Check(parser->Parse(file.get()) == 0, "read the package");
    ICA_Zip& package = *parser->GetRoot();

    const auto xml = Open(package, "Page.xml");
    const auto document = Own(context.GetXMLFactory()->ParseXMLDoc(xml.get(), 1), "parse the XML");
    ICA_XMLNode& root = *document->GetRoot();

    CCA_Dib page;
    Check(page.Create(root.GetAttributeInt("Width", 0), root.GetAttributeInt("Height", 0),
                      CA_DibFormat_Bgr24),
          "make the page");
    // Must come before any drawing: the paper shows through the translucent images and wherever
    // the clip keeps them out.
    page.Fill(kPaper);
    const PageClip clip;
    for (int i = 0; i < root.GetChildCount(); ++i) {
        ICA_XMLNode& node = *root.GetChild(i);
        // Children are drawn in document order, so the rings land on top of the dusk. Any element
        // not called Image is treated as text, so a new kind needs its own branch.
        if (node.GetName() == "Image")
            DrawImage(page, clip, node, package);
        else
            DrawText(page, clip, node);
    }
    Check(CA_SaveImage(&page, pagePath.c_str(), CA_ImageFormat_Png), "save the page");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    const std::string package = folder + "/package.zip";
    const std::string page = folder + "/page.png";

    CCA_Context::Create();
    WritePackage(package);
    std::printf("Packed a page's XML, a JPEG and a PNG into %s\n", package.c_str());
    DrawPage(package, page);
    std::printf("Opened it again and drew its images and text to %s\n", page.c_str());
    CCA_Context::Destroy();
}
