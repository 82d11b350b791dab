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

// The local code page is UTF-8, so this is also what the system takes for a wide path.
CCA_String SystemPath(const CCA_WString& path) {
    return CCA_StringConverter::unicode_to_local(path);
}

// The name of an 8-bit path, for GetFileName. Bytes that are not UTF-8 show as U+FFFD there, but
// the file is still opened by the bytes.
CCA_WString NameOf(const char* path) {
    return CCA_StringConverter::local_to_unicode(path);
}

}  // namespace

std::unique_ptr<CCA_FileStreamReader> CCA_FileStreamReader::Open(const char* path, bool scrambled) {
    return path ? Open(CCA_String(path), NameOf(path), scrambled) : nullptr;
}

std::unique_ptr<CCA_FileStreamReader> CCA_FileStreamReader::Open(const CCA_WString& path,
                                                                 bool scrambled) {
    return Open(SystemPath(path), path, scrambled);
}

std::unique_ptr<CCA_FileStreamReader> CCA_FileStreamReader::Open(CCA_String systemPath,
                                                                 CCA_WString path, bool scrambled) {
    File file(systemPath, File::Mode::Read);
    const auto size = file ? file.Size() : std::nullopt;
    if (!size || *size > UINT_MAX)
        return nullptr;
    auto reader = MakeUnique<CCA_FileStreamReader>(
        std::move(file), std::move(systemPath), std::move(path), static_cast<unsigned int>(*size));
    if (reader && scrambled && *size >= kScrambledBytes)
        reader->m_key = KeyFromFileName(reader->m_path);
    return reader;
}

CCA_FileStreamReader::CCA_FileStreamReader(File file, CCA_String systemPath, CCA_WString path,
                                           unsigned int size)
    : m_file(std::move(file)),
      m_systemPath(std::move(systemPath)),
      m_path(std::move(path)),
      m_size(size) {}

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
    File file(m_systemPath, File::Mode::Read);
    if (!file || !file.Seek(m_file.Position()))
        return nullptr;
    auto clone = MakeUnique<CCA_FileStreamReader>(std::move(file), m_systemPath, m_path, m_size);
    if (clone)
        clone->m_key = m_key;
    return clone.release();
}

std::unique_ptr<CCA_FileStreamWriter> CCA_FileStreamWriter::Create(const char* path) {
    return path ? Open(path, NameOf(path), File::Mode::Create) : nullptr;
}

std::unique_ptr<CCA_FileStreamWriter> CCA_FileStreamWriter::Create(const CCA_WString& path) {
    return Open(SystemPath(path), path, File::Mode::Create);
}

std::unique_ptr<CCA_FileStreamWriter> CCA_FileStreamWriter::CreatePrivate(const char* path) {
    return path ? Open(path, NameOf(path), File::Mode::CreatePrivate) : nullptr;
}

std::unique_ptr<CCA_FileStreamWriter> CCA_FileStreamWriter::Open(const char* systemPath,
                                                                 CCA_WString path,
                                                                 File::Mode mode) {
    // The writer comes first, so that running out of memory does not leave an emptied file behind.
    auto writer = MakeUnique<CCA_FileStreamWriter>(std::move(path));
    if (!writer)
        return nullptr;
    writer->m_file = File(systemPath, mode);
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
    return tessel::CCA_FileStreamReader::Open(path, scrambled != 0).release();
}

ICA_StreamWriter* ICA_StreamWriter::CreateFileStreamWriter(const CA_WChar* path, int) {
    return tessel::CCA_FileStreamWriter::Create(path).release();
}

ICA_StreamWriter* ICA_StreamWriter::CreateFileStreamWriter(const char* path, int) {
    return tessel::CCA_FileStreamWriter::Create(path).release();
}
