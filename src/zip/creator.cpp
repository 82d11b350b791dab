#include "zip/creator.h"

#include <algorithm>
#include <array>
#include <climits>

#include "foundation/string_util.h"
#include "platform/utf.h"
#include "zip/name.h"
#include "zip/record_table.h"

ICA_ZipCreator::~ICA_ZipCreator() = default;

namespace tessel {
namespace {

using Content = CCA_ZipEntry::Content;

bool IsAscii(const CCA_String& name) {
    const std::string_view bytes = ViewOf(name);
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c <= SCHAR_MAX; });
}

// Other programs take a name without the flag for code page 437.
std::uint16_t NameFlags(const CCA_String& name) {
    const bool valid =
        platform::Transcode<char16_t>(ViewOf(name), platform::OnInvalid::Fail, [](char16_t) {});
    return valid && !IsAscii(name) ? kFlagUtf8Name : 0;
}

// Whether the password of an encrypted entry is checked against its time rather than its CRC-32.
bool PasswordNeedsTime(const CA_ZipRecord& record) {
    return record.flags & kFlagEncrypted && record.flags & kFlagDataDescriptor;
}

// Bytes that come from another archive cannot be read without the fields that describe them.
void DescribeCopiedData(const CA_ZipRecord& original, CA_ZipRecord& record) {
    const bool lzma = original.method == CA_ZIPCompressMethod_Lzma;
    record.flags |= original.flags & (kFlagEncrypted | (lzma ? kFlagLzmaEndMarker : 0));
    if (PasswordNeedsTime(original)) {
        record.flags |= kFlagDataDescriptor;
        record.dosTime = original.dosTime;
    }
}

// The record of an entry that is written anew; nothing when it cannot be.
std::optional<CA_ZipRecord> FillRecord(CCA_ZipEntry& entry, const CCA_String& unsafeName) {
    auto name = Sanitized(unsafeName);
    if (!name || ViewOf(*name).size() > kMaxNameLength)
        return std::nullopt;

    CA_ZipRecord record;
    record.dosTime = ToDosTime(entry.GetTime(CA_ZipTime_Creation));
    SetAttributes(record, entry.GetAttributes());
    record.name = std::move(*name);
    record.nameLength = static_cast<std::uint16_t>(record.name.GetLength());
    record.flags = NameFlags(record.name);
    if (entry.IsDirectory()) {
        record.versionNeeded = VersionNeededFor(record.method);
        return record;
    }
    // No compressed stream is empty.
    if (entry.GetContent() != Content::EmptyFile)
        record.method = EffectiveMethod(entry.GetStoredMethod());
    record.versionNeeded = VersionNeededFor(record.method);

    const Content content = entry.GetContent();
    if (record.name.IsEmpty() || content == Content::None || content == Content::Lost)
        return std::nullopt;
    if (ICA_StreamReader* data = entry.GetDataReader()) {
        if (const auto& origin = entry.GetOrigin())
            DescribeCopiedData(origin->record, record);
        record.crc = entry.GetCrc();
        record.compressedSize = data->GetSize();
        record.size = entry.IsStoredForm() ? entry.GetSize() : data->GetSize();
    }
    return record;
}

// Whether `source` holds the entry as it is now, under a name that is safe. The caller's word is
// not enough, for a record that disagrees with its local header spoils the whole archive.
bool IsUnchanged(CCA_ZipEntry& entry, const CCA_String& name, ICA_StreamReader& source) {
    const auto& origin = entry.GetOrigin();
    if (entry.GetUserValue() != 0 || !origin || entry.GetContent() == Content::Lost)
        return false;
    const std::string_view stored = ViewOf(origin->record.name);
    if (SafePart(stored) != stored || SafePart(ViewOf(name)) != stored)
        return false;

    const PositionGuard guard(source);
    std::array<std::uint8_t, kLocalHeaderSize> bytes;
    const auto header =
        ReadAt(source, origin->headerPosition, bytes) ? ParseLocalHeader(bytes) : std::nullopt;
    return header && Agree(*header, origin->record);
}

}  // namespace

CCA_ZipCreator::CCA_ZipCreator(ICA_StreamWriter* writer) {
    if (writer)
        m_writer.emplace(*writer, UINT32_MAX);
}

int CCA_ZipCreator::AddFolder(ICA_Zip* folder, ICA_StreamReader* source, int update, int) {
    if (!m_writer || !folder || folder->GetCount() == 0)
        return 0;
    if (!update)
        return AddFiles(*folder, nullptr);

    const unsigned int copyPosition = m_writer->GetPosition();
    if (!source || !CopyStream(*source, *m_writer) || !Flush())
        return 0;
    const Source copy{*source, copyPosition, folder->GetUserValue() == 0};
    // The copy lists its own entries, but a directory for entries that are added later has to list
    // them too. Only what the copy lacks is written.
    if (copy.unchanged) {
        m_copiedUnchanged = true;
        return AddFiles(*folder, &copy);
    }
    // Without a record there is no new directory, and the old content would come back.
    m_needsDirectory = true;
    return AddFiles(*folder, &copy) && m_records.GetSize() > 0;
}

int CCA_ZipCreator::AddEntry(ICA_ZipEntry* entry) {
    auto* own = dynamic_cast<CCA_ZipEntry*>(entry);
    return m_writer && own && WriteEntry(*own, own->GetName());
}

int CCA_ZipCreator::Finish() {
    if (!m_writer)
        return 0;
    const bool written =
        m_needsDirectory && m_records.GetSize() > 0 ? WriteCentralDirectory() : m_copiedUnchanged;
    const bool flushed = Flush();
    m_writer.reset();
    m_records.SetSize(0);
    return written && flushed;
}

bool CCA_ZipCreator::AddFiles(ICA_Zip& folder, const Source* source) {
    for (CA_ZipPosition position = folder.GetStartPosition(); position;) {
        CCA_String key;
        ICA_ZipEntry* next = nullptr;
        folder.GetNext(position, key, next);
        auto* entry = dynamic_cast<CCA_ZipEntry*>(next);
        if (!entry || entry->GetContent() == Content::None)
            continue;
        // Data that could not be read stay in an unchanged copy, and are listed nowhere else.
        if (source && source->unchanged && entry->GetContent() == Content::Lost)
            continue;

        const CCA_String name = entry->GetName().IsEmpty() ? key : entry->GetName();
        const bool unchanged = source && IsUnchanged(*entry, name, source->reader);
        if (!(unchanged ? KeepEntry(*entry, *source) : WriteEntry(*entry, name)))
            return false;
    }
    return true;
}

// Lists an entry at its old local header, with which the record has to agree.
bool CCA_ZipCreator::KeepEntry(CCA_ZipEntry& entry, const Source& source) {
    CA_ZipRecord record = entry.GetOrigin()->record;
    if (!PasswordNeedsTime(record))
        record.dosTime = ToDosTime(entry.GetTime(CA_ZipTime_Creation));
    // Other programs choose the code page of a name by the host, so that stays where it matters.
    if (IsAscii(record.name) || entry.GetAttributes() != AttributesOf(record))
        SetAttributes(record, entry.GetAttributes());
    record.headerOffset = source.copyPosition + entry.GetOrigin()->headerPosition;
    return AddRecord(m_records, std::move(record));
}

bool CCA_ZipCreator::WriteEntry(CCA_ZipEntry& entry, const CCA_String& name) {
    auto record = FillRecord(entry, name);
    if (!record)
        return false;
    record->headerOffset = m_writer->GetPosition();
    m_needsDirectory = true;
    if (!WriteLocalHeader(*m_writer, *record))
        return false;
    if (!entry.IsDirectory() && entry.GetDataReader()) {
        const bool written = entry.IsStoredForm() ? entry.WriteData(&*m_writer) != 0
                                                  : WriteDeferredData(entry, *record);
        if (!written)
            return false;
    }
    if (record->flags & kFlagDataDescriptor && !WriteDataDescriptor(*m_writer, *record))
        return false;
    return Flush() && AddRecord(m_records, std::move(*record));
}

// Compresses the data, and then corrects the header in front of them.
bool CCA_ZipCreator::WriteDeferredData(CCA_ZipEntry& entry, CA_ZipRecord& record) {
    const unsigned int start = m_writer->GetPosition();
    if (!entry.WriteData(&*m_writer))
        return false;
    const unsigned int end = m_writer->GetPosition();
    record.compressedSize = end - start;
    record.crc = entry.GetCrc();
    const bool corrected =
        m_writer->SetPosition(record.headerOffset) && WriteLocalHeader(*m_writer, record);
    return m_writer->SetPosition(end) && corrected;
}

bool CCA_ZipCreator::WriteCentralDirectory() {
    const unsigned int start = m_writer->GetPosition();
    for (const CA_ZipRecord& record : m_records) {
        if (!WriteCentralRecord(*m_writer, record))
            return false;
    }
    const EndRecord end{.count = static_cast<std::uint64_t>(m_records.GetSize()),
                        .size = m_writer->GetPosition() - start,
                        .offset = start};
    return Flush() && WriteEndRecord(*m_writer, end);
}

}  // namespace tessel
