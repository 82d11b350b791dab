/*
 * Builds entries from directory records and guards changes to their names and times. From() copies
 * the fields of a record, and AttachData() then classes its data as none, empty, lost or readable
 * through a substream of the archive. A parent folder has a say in each change to a name that is
 * not empty, and destruction detaches the entry.
 */
#include "zip/entry.h"

#include "foundation/string_util.h"
#include "zip/folder.h"
#include "zip/name.h"

ICA_ZipEntry::~ICA_ZipEntry() = default;

namespace tessel {
namespace {

// Guards the index into `m_times`.
bool IsTime(int which) {
    return which >= CA_ZipTime_Access && which <= CA_ZipTime_Modification;
}

}  // namespace

std::unique_ptr<CCA_ZipEntry> CCA_ZipEntry::From(const ArchivedEntry& archived,
                                                 ICA_StreamReader& archive) {
    const CA_ZipRecord& record = archived.record;
    auto entry = MakeUnique<CCA_ZipEntry>(archived.times);
    auto name = Sanitized(record.name);
    if (!entry || !name)
        return nullptr;
    entry->m_name = std::move(*name);
    entry->m_method = record.method;
    entry->m_storedMethod = record.method;
    entry->m_attributes = AttributesOf(record);
    entry->m_headerOffset = record.headerOffset;
    // Keeps the unsanitised name, which the creator compares with its safe form before it reuses
    // the old bytes.
    entry->m_origin = {record, archived.headerPosition};
    if (!entry->IsDirectory() && !entry->AttachData(archived, archive))
        return nullptr;
    return entry;
}

bool CCA_ZipEntry::AttachData(const ArchivedEntry& archived, ICA_StreamReader& archive) {
    const CA_ZipRecord& record = archived.record;
    if (record.compressedSize == 0) {
        // Some archivers mark a directory only by its name.
        m_content = ViewOf(m_name).ends_with('/') ? Content::None : Content::EmptyFile;
        return true;
    }
    m_size = record.size;
    m_crc = record.crc;
    // Data that run past the end do not fail the entry: 200 bytes at 900 in a stream of 1000 are
    // marked Lost, with size and CRC kept.
    if (!RangeFits(archived.dataPosition, record.compressedSize, archive.GetSize())) {
        m_content = Content::Lost;
        return true;
    }
    m_content = Content::Data;
    m_data.reset(ICA_StreamReader::CreateSubStreamReader(
        &archive, static_cast<unsigned int>(archived.dataPosition), record.compressedSize));
    return m_data != nullptr;
}

CCA_ZipEntry::CCA_ZipEntry() {
    m_times.fill(CA_GetSystemDateTime());
}

CCA_ZipEntry::~CCA_ZipEntry() {
    CCA_Zip::Detach(*this);
}

void CCA_ZipEntry::SetDirectory(int directory) {
    // Clearing first means that any value but 1, even 2, unsets the flag.
    m_attributes &= ~unsigned{CA_ZipAttribute_Directory};
    if (directory == 1)
        m_attributes |= CA_ZipAttribute_Directory;
}

void CCA_ZipEntry::SetName(const char* name) {
    auto copy = CopyOf(name ? name : "");
    // An empty name skips Rename(); a refused one leaves the old name.
    if (!copy || (m_parent && !copy->IsEmpty() && !m_parent->Rename(*this, *copy)))
        return;
    m_name = std::move(*copy);
}

CCA_Datetime CCA_ZipEntry::GetTime(int which) {
    return IsTime(which) ? m_times[which] : CCA_Datetime{};
}

void CCA_ZipEntry::SetTime(int which, const CCA_Datetime& time) {
    if (IsTime(which))
        m_times[which] = time;
}

}  // namespace tessel
