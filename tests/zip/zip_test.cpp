/*
 * Helpers that build entries, save folders and read archives back for the ZIP tests. Content goes
 * in through NewEntry and Put, out through Save, and back through Archive and FilesOf, so a test
 * can compare plain maps. Failures come back as false or an empty optional where a test may expect
 * them, and as exceptions or failed expectations elsewhere.
 */
#include "zip_test.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace tessel::test {

CCA_ZipFactory& Factory() {
    return *CCA_Context::Get()->GetZipFactory();
}

std::string ToString(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string ToString(const CCA_Datetime& time) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text;
}

std::string Prose(std::size_t size) {
    // The default seed makes the text the same on every run.
    std::mt19937 random;
    std::string text;
    while (text.size() < size)
        text += "<Glyph id=\"" + std::to_string(random()) + "\"/>";
    return text.substr(0, size);
}

EntryPtr NewEntry(const std::string& name, const std::string& content, int method, bool deferred) {
    EntryPtr entry(Factory().CreateZipEntry());
    entry->SetName(name.c_str());
    entry->SetMethod(method);
    auto data = std::make_unique<FakeReader>(ToBytes(content));
    // Without deferral the reader dies when this function returns, so SetData must be finished
    // with it by then. With deferral the entry becomes its owner.
    entry->SetData(deferred ? data.release() : data.get(), deferred);
    return entry;
}

ICA_ZipEntry& Put(ICA_Zip& folder, EntryPtr entry) {
    folder.Add(entry->GetName(), entry.get());
    // The folder owns the entry from here on, so the reference is good only while the folder keeps
    // it.
    return *entry.release();
}

std::optional<std::string> ContentOf(ICA_ZipEntry& entry) {
    const ReaderPtr reader(entry.OpenDataReader());
    if (!reader)
        return std::nullopt;
    return ToString(ReadAll(*reader));
}

std::optional<Files> FilesOf(ICA_Zip& folder) {
    Files files;
    // GetNext moves the position on, and a null one ends the loop; an empty folder therefore gives
    // an empty map, not nothing.
    for (CA_ZipPosition position = folder.GetStartPosition(); position;) {
        CCA_String name;
        ICA_ZipEntry* entry = nullptr;
        folder.GetNext(position, name, entry);
        const auto content = entry->GetDataReader() ? ContentOf(*entry) : "";
        if (!content)
            return std::nullopt;
        files[static_cast<const char*>(name)] = *content;
    }
    return files;
}

bool Save(ICA_Zip& folder, ICA_StreamWriter& writer, ICA_StreamReader* source) {
    const CreatorPtr creator(Factory().CreateZipCreator(&writer));
    // Finish is not reached when AddFolder fails.
    return creator && creator->AddFolder(&folder, source, source != nullptr, 0) &&
           creator->Finish();
}

Bytes Saved(ICA_Zip& folder, ICA_StreamReader* source) {
    FakeWriter writer;
    // A failed expectation does not stop the test, so the bytes written so far are still returned.
    EXPECT_TRUE(Save(folder, writer, source));
    return writer.bytes;
}

Bytes CopiedAndAdded(Archive& archive, ICA_ZipEntry& added) {
    FakeWriter writer;
    const CreatorPtr creator(Factory().CreateZipCreator(&writer));
    EXPECT_TRUE(creator->AddFolder(&*archive, &archive.reader, 1, 0));
    EXPECT_TRUE(creator->AddEntry(&added));
    EXPECT_TRUE(creator->Finish());
    return writer.bytes;
}

// The reader is declared before the parser, so it exists before parsing and outlives the parser
// that was given its address.
Archive::Archive(Bytes bytes) : reader(std::move(bytes)), parser(Factory().CreateZipParser()) {
    const int result = parser->Parse(&reader);
    // A refusal is no failure in itself; the result must only agree with whether there is a root.
    EXPECT_EQ(result, Root() ? 0 : -1);
}

ICA_Zip& Archive::operator*() const {
    return Root() ? *Root() : throw std::runtime_error("the archive was refused");
}

ICA_ZipEntry& Archive::operator[](const std::string& name) const {
    ICA_ZipEntry* entry = (**this).Find(name.c_str());
    return entry ? *entry : throw std::runtime_error("there is no entry " + name);
}

std::optional<Files> FilesIn(Bytes archive) {
    const Archive parsed(std::move(archive));
    return parsed.Root() ? FilesOf(*parsed) : std::nullopt;
}

int ZeroReader::SetPosition(unsigned int position) {
    // Positions past the end are accepted here, and it is ReadBlock that refuses them.
    m_position = position;
    return 1;
}

int ZeroReader::ReadBlock(void* buffer, unsigned int size) {
    // There are no partial reads: 4 bytes from position 8 of 10 fail and leave the position at 8.
    if (!RangeFits(m_position, size, m_size))
        return 0;
    std::memset(buffer, 0, size);
    m_position += size;
    return 1;
}

}  // namespace tessel::test
