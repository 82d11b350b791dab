#include "foundation/file_stream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <tessel/string_converter.h>

#include "foundation/buffer.h"
#include "foundation/checked.h"

namespace tessel {
namespace {

using platform::File;

File OpenFile(const CCA_WString& path, File::Mode mode) {
    return {CCA_StringConverter::unicode_to_local(path), mode};
}

}  // namespace

std::unique_ptr<CCA_FileStreamReader> CCA_FileStreamReader::Open(const CCA_WString& path,
                                                                 bool scrambled) {
    File file = OpenFile(path, File::Mode::Read);
    const auto size = file ? file.Size() : std::nullopt;
    if (!size || *size > UINT_MAX)
        return nullptr;
    auto reader =
        MakeUnique<CCA_FileStreamReader>(std::move(file), path, static_cast<unsigned int>(*size));
    if (reader && scrambled && *size >= kScrambledBytes)
        reader->m_key = KeyFromFileName(path);
    return reader;
}

CCA_FileStreamReader::CCA_FileStreamReader(File file, CCA_WString path, unsigned int size)
    : m_file(std::move(file)), m_path(std::move(path)), m_size(size) {}

CCA_FileStreamReader::Key CCA_FileStreamReader::KeyFromFileName(const CCA_WString& path) {
    std::u16string_view name = static_cast<const CA_WChar*>(path);
    name.remove_prefix(name.find_last_of(u"/\\") + 1);

    Key key{};
    if (name.size() < 2 * key.size())
        return key;
    const auto narrow = [](CA_WChar c) { return c <= SCHAR_MAX ? static_cast<char>(c) : '?'; };
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char digits[] = {narrow(name[2 * i]), narrow(name[2 * i + 1]), 0};
        key[i] = static_cast<std::uint8_t>(std::strtoul(digits, nullptr, 16));
    }
    return key;
}

unsigned int CCA_FileStreamReader::GetPosition() {
    return static_cast<unsigned int>(m_file.Position());
}

int CCA_FileStreamReader::SetPosition(unsigned int position) {
    return m_file.Seek(position);
}

int CCA_FileStreamReader::ReadBlock(void* buffer, unsigned int size) {
    const unsigned int start = GetPosition();
    if (!RangeFits(start, size, UINT_MAX))
        return 0;
    const std::size_t count = m_file.Read(buffer, size);
    for (std::size_t i = 0; i < count && start + i < kScrambledBytes; ++i)
        static_cast<std::uint8_t*>(buffer)[i] ^= m_key[(start + i) % m_key.size()];
    return count == size;
}

ICA_StreamReader* CCA_FileStreamReader::Clone() {
    File file = OpenFile(m_path, File::Mode::Read);
    if (!file || !file.Seek(m_file.Position()))
        return nullptr;
    auto clone = MakeUnique<CCA_FileStreamReader>(std::move(file), m_path, m_size);
    if (clone)
        clone->m_key = m_key;
    return clone.release();
}

std::unique_ptr<CCA_FileStreamWriter> CCA_FileStreamWriter::Create(const CCA_WString& path) {
    return Open(path, File::Mode::Create);
}

std::unique_ptr<CCA_FileStreamWriter> CCA_FileStreamWriter::CreatePrivate(const CCA_WString& path) {
    return Open(path, File::Mode::CreatePrivate);
}

std::unique_ptr<CCA_FileStreamWriter> CCA_FileStreamWriter::Open(const CCA_WString& path,
                                                                 File::Mode mode) {
    // The writer comes first, so that running out of memory does not leave an emptied file behind.
    auto writer = MakeUnique<CCA_FileStreamWriter>(path);
    if (!writer)
        return nullptr;
    writer->m_file = OpenFile(path, mode);
    return writer->m_file ? std::move(writer) : nullptr;
}

CCA_FileStreamWriter::CCA_FileStreamWriter(CCA_WString path) : m_path(std::move(path)) {}

unsigned int CCA_FileStreamWriter::GetSize() {
    return static_cast<unsigned int>(std::min<std::uint64_t>(m_file.Size().value_or(0), UINT_MAX));
}

unsigned int CCA_FileStreamWriter::GetPosition() {
    return static_cast<unsigned int>(m_file.Position());
}

int CCA_FileStreamWriter::SetPosition(unsigned int position) {
    return m_file.Seek(position);
}

int CCA_FileStreamWriter::WriteBlock(const void* data, unsigned int size) {
    return RangeFits(GetPosition(), size, UINT_MAX) && m_file.Write(data, size) == size;
}

int CCA_FileStreamWriter::ReadBlock(void* buffer, unsigned int size) {
    return RangeFits(GetPosition(), size, UINT_MAX) && m_file.Read(buffer, size) == size;
}

void CCA_FileStreamWriter::Flush() {
    m_file.Flush();
}

}  // namespace tessel

ICA_StreamReader* ICA_StreamReader::CreateFileStreamReader(const CA_WChar* path, int scrambled) {
    return tessel::CCA_FileStreamReader::Open(path, scrambled != 0).release();
}

ICA_StreamReader* ICA_StreamReader::CreateFileStreamReader(const char* path, int scrambled) {
    return CreateFileStreamReader(CCA_StringConverter::local_to_unicode(path), scrambled);
}

ICA_StreamWriter* ICA_StreamWriter::CreateFileStreamWriter(const CA_WChar* path, int) {
    return tessel::CCA_FileStreamWriter::Create(path).release();
}

ICA_StreamWriter* ICA_StreamWriter::CreateFileStreamWriter(const char* path, int) {
    return CreateFileStreamWriter(CCA_StringConverter::local_to_unicode(path));
}
