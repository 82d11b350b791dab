// Lists a package: each entry with its size, an XML file's root element, and an image's format and
// dimensions.
//
//     list_package FILE

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <tessel/tessel.h>

namespace {

// Text from a stranger's file must not reach the terminal as control codes.
std::string Printable(const char* text) {
    std::string result = text;
    for (char& c : result) {
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7F')
            c = '?';
    }
    return result;
}

std::string DescribeXml(ICA_StreamReader& content) {
    const std::unique_ptr<ICA_XMLDoc> document(
        CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(&content, /*loadChildren=*/0));
    if (!document || !document->GetRoot())
        return "XML that cannot be parsed";
    return "XML, root <" + Printable(document->GetRoot()->GetName()) + ">";
}

std::string DescribeImage(ICA_StreamReader& content) {
    const std::map<CA_ImageFormat, std::string> names = {
        {CA_ImageFormat_Bmp, "BMP"},     {CA_ImageFormat_Gif, "GIF"},
        {CA_ImageFormat_Jpeg, "JPEG"},   {CA_ImageFormat_Jpeg2000, "JPEG 2000"},
        {CA_ImageFormat_Jbig2, "JBIG2"}, {CA_ImageFormat_Png, "PNG"},
        {CA_ImageFormat_Tiff, "TIFF"},   {CA_ImageFormat_WebP, "WebP"},
        {CA_ImageFormat_Ico, "ICO"},
    };
    const auto name = names.find(CA_GetImageFormat(&content));
    if (name == names.end())
        return "";
    const std::unique_ptr<CCA_Dib> image(CA_LoadBitmapFromStream(&content, name->first));
    if (!image)
        return name->second + " that cannot be decoded";
    return name->second + ", " + std::to_string(image->GetWidth()) + " x " +
           std::to_string(image->GetHeight());
}

// Nothing when the entry's data are damaged.
std::optional<std::string> Describe(ICA_ZipEntry& entry) {
    if (entry.GetSize() == 0)
        return entry.IsDirectory() ? "folder" : "";
    const std::unique_ptr<ICA_StreamReader> content(entry.OpenDataReader());
    if (!content)
        return std::nullopt;
    // A very large entry is unpacked into a temporary file, which is the caller's to remove.
    if (const CCA_WString temporary = content->GetFileName(); !temporary.IsEmpty())
        std::remove(CCA_StringConverter::unicode_to_local(temporary));

    const bool isXml = entry.GetName().Right(4).CompareNoCase(".xml") == 0;
    return isXml ? DescribeXml(*content) : DescribeImage(*content);
}

// Gives what went wrong, or null.
const char* List(const char* path) {
    const std::unique_ptr<ICA_StreamReader> file(ICA_StreamReader::CreateFileStreamReader(path));
    if (!file)
        return "cannot open the file";
    const std::unique_ptr<ICA_ZipParser> parser(
        CCA_Context::Get()->GetZipFactory()->CreateZipParser());
    if (!parser || parser->Parse(file.get()) != 0)
        return "not a ZIP package, or a damaged one";

    // A folder walks its entries in the order of a hash map.
    std::map<std::string, ICA_ZipEntry*> sorted;
    ICA_Zip& root = *parser->GetRoot();
    for (CA_ZipPosition position = root.GetStartPosition(); position;) {
        CCA_String name;
        ICA_ZipEntry* entry = nullptr;
        root.GetNext(position, name, entry);
        sorted.emplace(name, entry);
    }

    bool intact = true;
    for (const auto& [name, entry] : sorted) {
        const std::optional<std::string> description = Describe(*entry);
        intact = intact && description;
        std::printf("%10u  %-40s  %s\n", entry->GetSize(), Printable(name.c_str()).c_str(),
                    description.value_or("damaged").c_str());
    }
    return intact ? nullptr : "some entries are damaged";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: list_package FILE\n", stderr);
        return EXIT_FAILURE;
    }
    CCA_Context::Create();
    const char* problem = List(argv[1]);
    CCA_Context::Destroy();
    if (problem)
        std::fprintf(stderr, "%s: %s\n", argv[1], problem);
    return problem ? EXIT_FAILURE : EXIT_SUCCESS;
}
