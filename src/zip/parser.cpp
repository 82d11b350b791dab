/*
 * Reads an archive's directory into a list, then builds one root folder from it, which the parser
 * owns until it is closed or parses again.
 */
#include "zip/parser.h"

#include "zip/directory_reader.h"

ICA_ZipParser::~ICA_ZipParser() = default;

namespace tessel {
namespace {

std::unique_ptr<CCA_Zip> BuildEntries(const ArchivedEntries& entries, ICA_StreamReader& reader) {
    auto root = MakeUnique<CCA_Zip>();
    if (!root)
        return nullptr;

    root->Reserve(entries.GetSize());
    for (const ArchivedEntry& archived : entries) {
        auto entry = CCA_ZipEntry::From(archived, reader);
        // An empty name only skips the entry, while a null entry fails the whole parse.
        if (entry && entry->GetName().IsEmpty())
            continue;
        if (!entry || !root->Adopt(std::move(entry)))
            return nullptr;
    }
    return root;
}

}  // namespace

int CCA_ZipParser::Parse(ICA_StreamReader* reader) {
    // Without this a failed parse would leave the earlier root in place and report success.
    Close();
    ArchivedEntries entries;
    if (reader && ReadDirectory(*reader, entries))
        m_root = BuildEntries(entries, *reader);
    return m_root ? 0 : -1;
}

}  // namespace tessel
