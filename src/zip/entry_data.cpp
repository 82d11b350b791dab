// The content of an entry: setting it, writing it and opening it.

#include <cstdio>
#include <optional>

#include "foundation/file_stream.h"
#include "platform/file.h"
#include "zip/codec.h"
#include "zip/entry.h"
#include "zip/limited_writer.h"
#include "zip/summing_writer.h"

namespace tessel {
namespace {

// The reader of an entry that was unpacked into memory. Unlike the memory reader it has no clones,
// and refuses a position beyond its end.
class CCA_FlateStreamReader final : public CCA_Object, public ICA_StreamReader {
public:
    explicit CCA_FlateStreamReader(Buffer<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    unsigned int GetSize() override { return static_cast<unsigned int>(m_bytes.size()); }
    unsigned int GetPosition() override { return m_position; }
    unsigned char* GetBuffer() override { return m_bytes.data(); }

    int SetPosition(unsigned int position) override {
        if (position > m_bytes.size())
            return 0;
        m_position = position;
        return 1;
    }

    int ReadBlock(void* buffer, unsigned int size) override {
        return ReadFrom(m_bytes.span(), m_position, buffer, size);
    }

private:
    Buffer<std::uint8_t> m_bytes;
    unsigned int m_position = 0;
};

// Writes plain bytes as an archive stores them.
bool Pack(ICA_StreamReader& plain, int method, ICA_StreamWriter& out, unsigned int& crc) {
    if (EffectiveMethod(method) == CA_ZIPCompressMethod_Store)
        return CopyStream(plain, out, &crc);
    const auto encoder = MakeEncoder(method);
    return encoder && encoder->EncodeEntry(plain, out, &crc);
}

ReaderPtr PackIntoMemory(ICA_StreamReader& plain, int method, unsigned int& crc) {
    if (EffectiveMethod(method) == CA_ZIPCompressMethod_Store) {
        auto bytes = ReadWhole(plain);
        crc = Crc32(bytes.span());
        return ReaderOver(std::move(bytes));
    }
    constexpr unsigned int kGrowthSteps = 8;
    const WriterPtr stored(ICA_StreamWriter::CreateMemoryStreamWriter(
        static_cast<int>(plain.GetSize() / kGrowthSteps)));
    return stored && Pack(plain, method, *stored, crc) ? DetachToReader(*stored) : nullptr;
}

ReaderPtr CloneFromStart(ICA_StreamReader& reader) {
    ReaderPtr clone(reader.Clone());
    return clone && clone->SetPosition(0) ? std::move(clone) : nullptr;
}

// Data that come with a CRC-32 are damaged when they disagree with it or end before their size.
// Those that a caller gave in their stored form are taken as they are.
bool IsWhole(InBytes plain, unsigned int size, std::optional<unsigned int> crc) {
    return !crc || (plain.size() >= size && Crc32(plain) == *crc);
}

ReaderPtr UnpackIntoMemory(ICA_StreamReader& stored, FlateDecoder* decoder, unsigned int size,
                           std::optional<unsigned int> crc) {
    auto plain = decoder ? decoder->DecodeEntry(stored, size) : ReadWhole(stored);
    if (!plain || !IsWhole(plain.span(), size, crc))
        return nullptr;
    return decoder ? MakeUnique<CCA_FlateStreamReader>(std::move(plain))
                   : ReaderOver(std::move(plain));
}

ReaderPtr UnpackIntoFile(ICA_StreamReader& stored, FlateDecoder* decoder, unsigned int size,
                         std::optional<unsigned int> crc) {
    const CCA_String path = CA_GenerateAbsTempName(nullptr, 0);
    const auto file = CCA_FileStreamWriter::CreatePrivate(path);
    if (!file) {
        std::fprintf(stderr, "Create temp file(%s) failed!\n", static_cast<const char*>(path));
        return nullptr;
    }

    LimitedWriter limited(*file, size);
    SummingWriter out(limited);
    const bool unpacked =
        decoder ? decoder->DecodeEntry(stored, out, size) : CopyStream(stored, out);
    ReaderPtr reader;
    if (unpacked && out.GetPosition() == size && (!crc || out.Crc() == *crc) && file->Close())
        reader.reset(ICA_StreamReader::CreateFileStreamReader(path));
    if (!reader)
        platform::RemoveFile(path);
    return reader;
}

ReaderPtr Unpack(ICA_StreamReader& stored, int method, unsigned int size,
                 std::optional<unsigned int> crc) {
    std::unique_ptr<FlateDecoder> decoder;
    if (EffectiveMethod(method) != CA_ZIPCompressMethod_Store) {
        decoder = MakeDecoder(method);
        // Nothing is set aside for a size that so few bytes cannot have.
        if (!decoder || size > std::uint64_t{stored.GetSize()} * decoder->MaxExpansion())
            return nullptr;
    }
    return size > kMaxSizeInMemory ? UnpackIntoFile(stored, decoder.get(), size, crc)
                                   : UnpackIntoMemory(stored, decoder.get(), size, crc);
}

}  // namespace

ICA_StreamReader* CCA_ZipEntry::OpenDataReader() {
    if (!m_data)
        return nullptr;
    if (!m_storedForm)
        return CloneFromStart(*m_data).release();
    // The bytes that an archive held, or that the library packed, must agree with their CRC-32.
    // Those that a caller gave in their stored form come without one.
    const auto crc = m_storedMethod ? std::optional(m_crc) : std::nullopt;
    return Unpack(*m_data, GetStoredMethod(), m_size, crc).release();
}

void CCA_ZipEntry::SetData(ICA_StreamReader* data, int deferCompression) {
    if (!data) {
        SetDataReader(nullptr);
        return;
    }
    m_size = data->GetSize();
    m_storedForm = !deferCompression;
    SetDataReader(deferCompression ? data : PackIntoMemory(*data, m_method, m_crc).release());
    if (!m_data)
        m_content = Content::Lost;
    if (!deferCompression)
        m_storedMethod = EffectiveMethod(m_method);
}

void CCA_ZipEntry::SetDataReader(ICA_StreamReader* reader) {
    if (reader != m_data.get())
        m_data.reset(reader);
    m_content = reader ? Content::Data : Content::None;
    m_origin.reset();
    m_storedMethod.reset();
}

int CCA_ZipEntry::WriteData(ICA_StreamWriter* out) {
    if (!out || !m_data)
        return 0;
    return m_storedForm ? CopyStream(*m_data, *out) : Pack(*m_data, m_method, *out, m_crc);
}

}  // namespace tessel
