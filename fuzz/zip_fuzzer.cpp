// Parses an archive and reads every entry; writes it anew and as an update; and checks that both
// reopen with the same files.

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include <tessel/context.h>
#include <tessel/string_converter.h>
#include <tessel/zip.h>

#include "platform/file.h"
#include "support.h"
#include "zip/coder.h"
#include "zip/entry.h"

namespace tessel::fuzz {
namespace {

using ParserPtr = std::unique_ptr<ICA_ZipParser>;
// The CRC-32 of each file's content; nothing for one that does not open.
using Files = std::map<std::string, std::optional<unsigned int>>;

CCA_ZipFactory& Factory() {
    return *CCA_Context::Get()->GetZipFactory();
}

// Null when the archive is refused.
ParserPtr Parse(ICA_StreamReader& reader) {
    // A nonzero result from the parser counts as refusal, and the parser is then deleted on
    // return.
    ParserPtr parser(Factory().CreateZipParser());
    return parser->Parse(&reader) == 0 ? std::move(parser) : nullptr;
}

// Gives the value by which two readings of an entry are compared: the CRC-32 of a reader without a
// file name, but only the size of one backed by a file.
std::optional<unsigned int> Read(ICA_ZipEntry& entry) {
    const ReaderPtr reader(entry.OpenDataReader());
    if (!reader)
        return std::nullopt;
    if (reader->GetFileName().IsEmpty())
        return Crc32({reader->GetBuffer(), reader->GetSize()});
    // The file is removed before the checks, since a failing Require aborts and would leave it
    // behind.
    platform::RemoveFile(CCA_StringConverter::unicode_to_local(reader->GetFileName()));
    Require(reader->GetSize() == entry.GetSize(), "a large entry has its stated size");
    return reader->GetSize();
}

Files ReadFiles(ICA_Zip& root) {
    Files files;
    // GetNext moves the position on, and a null position ends the loop.
    for (CA_ZipPosition position = root.GetStartPosition(); position;) {
        CCA_String name;
        ICA_ZipEntry* entry = nullptr;
        root.GetNext(position, name, entry);
        // Compares pointers, so a second entry listed under the same name would fail here.
        Require(root.Find(name) == entry, "an entry is found by its name");

        // The added slashes let one search catch ".." as a whole part anywhere: "a\..\b" becomes
        // "/a/../b/", while "a..b" passes. A leading slash, or an empty name, shows as a second
        // slash at index 1.
        std::string path = "/" + std::string(name) + "/";
        std::replace(path.begin(), path.end(), '\\', '/');
        Require(path.find("/../") == path.npos && path[1] != '/', "a name stays in its folder");

        if (static_cast<CCA_ZipEntry*>(entry)->GetContent() != CCA_ZipEntry::Content::None)
            files[std::string(name)] = Read(*entry);
    }
    return files;
}

// A null source writes the archive anew; otherwise the source is the archive to update.
void SaveAndCompare(ICA_Zip& root, ICA_StreamReader* source, const Files& files) {
    const WriterPtr writer(ICA_StreamWriter::CreateMemoryStreamWriter());
    const std::unique_ptr<ICA_ZipCreator> creator(Factory().CreateZipCreator(writer.get()));
    // Failure is accepted only if there are no files or at least one did not open.
    if (!creator->AddFolder(&root, source, source != nullptr, 0) || !creator->Finish()) {
        const auto damaged = [](const auto& file) { return !file.second; };
        Require(files.empty() || std::any_of(files.begin(), files.end(), damaged),
                "a sound archive can be saved");
        return;
    }
    const ReaderPtr saved = DetachToReader(*writer);
    const ParserPtr parser = Parse(*saved);
    // An entry that did not open must fail to open again, as empty optionals compare equal.
    Require(parser && ReadFiles(*parser->GetRoot()) == files, "a saved archive has the same files");
}

}  // namespace

void Run(Input input) {
    // Declared before the parser so that it outlives it; the update below still reads from it.
    const ReaderPtr reader = ReaderOf(input);
    const ParserPtr parser = Parse(*reader);
    if (!parser)
        return;
    ICA_Zip& root = *parser->GetRoot();
    Files files = ReadFiles(root);
    SaveAndCompare(root, nullptr, files);

    if (!files.empty()) {
        ICA_ZipEntry& entry = *root.Find(files.begin()->first.c_str());
        const Input content = input.first(input.size() / 2);
        entry.SetData(ReaderOf(content).release(), 1);
        entry.SetUserValue(1);
        // The expected checksum follows the edit, so the update must store the new content under
        // the old name.
        files.begin()->second = Crc32(content);
    }
    root.SetUserValue(1);
    SaveAndCompare(root, reader.get(), files);
}

}  // namespace tessel::fuzz
