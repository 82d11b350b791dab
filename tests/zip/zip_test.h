// What the ZIP tests share.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <tessel/zip.h>

#include "foundation/stream_util.h"
#include "raw_archive.h"
#include "support/library_test.h"

namespace tessel::test {

using EntryPtr = std::unique_ptr<ICA_ZipEntry>;
using FolderPtr = std::unique_ptr<ICA_Zip>;
using CreatorPtr = std::unique_ptr<ICA_ZipCreator>;
// The content of each entry by name; empty where there is no data.
using Files = std::map<std::string, std::string>;

inline constexpr auto kStore = CA_ZIPCompressMethod_Store;
inline constexpr auto kDeflate = CA_ZIPCompressMethod_Deflate;
inline constexpr auto kLzma = CA_ZIPCompressMethod_Lzma;
inline constexpr auto kLzma2 = CA_ZIPCompressMethod_Lzma2;

// The system's own, which starts much faster than a version manager's wrapper.
inline const std::string kPython = "command -p python3";

CCA_ZipFactory& Factory();

std::string ToString(const Bytes& bytes);
std::string ToString(const CCA_Datetime& time);
// Text that compresses to about a third.
std::string Prose(std::size_t size);

EntryPtr NewEntry(const std::string& name, const std::string& content, int method = kStore,
                  bool deferred = false);
// Adds the entry under its own name.
ICA_ZipEntry& Put(ICA_Zip& folder, EntryPtr entry);
// Nothing when the entry does not open.
std::optional<std::string> ContentOf(ICA_ZipEntry& entry);
// Nothing when an entry with data does not open.
std::optional<Files> FilesOf(ICA_Zip& folder);

// Writes a whole archive, as an update when there is a source.
bool Save(ICA_Zip& folder, ICA_StreamWriter& writer, ICA_StreamReader* source = nullptr);
// The same where it must succeed.
Bytes Saved(ICA_Zip& folder, ICA_StreamReader* source = nullptr);

struct Archive;
// An update of an archive's unchanged root, with one entry added after it.
Bytes CopiedAndAdded(Archive& archive, ICA_ZipEntry& added);

// Bytes, parsed.
struct Archive {
    explicit Archive(Bytes bytes);

    // Null when the bytes were refused.
    ICA_Zip* Root() const { return parser->GetRoot(); }
    // These throw when there is no such thing.
    ICA_Zip& operator*() const;
    ICA_ZipEntry& operator[](const std::string& name) const;

    FakeReader reader;
    std::unique_ptr<ICA_ZipParser> parser;
};

// Nothing when the bytes are refused.
std::optional<Files> FilesIn(Bytes archive);

// A stream of zeros that takes no memory.
class ZeroReader : public ICA_StreamReader {
public:
    explicit ZeroReader(unsigned int size) : m_size(size) {}

    unsigned int GetSize() override { return m_size; }
    unsigned int GetPosition() override { return m_position; }
    int SetPosition(unsigned int position) override;
    int ReadBlock(void* buffer, unsigned int size) override;

private:
    unsigned int m_size;
    unsigned int m_position = 0;
};

}  // namespace tessel::test
