// A file or directory of an archive.
#pragma once

#include <optional>

#include <tessel/zip.h>

#include "foundation/stream_util.h"
#include "zip/directory_reader.h"

namespace tessel {

class CCA_Zip;

class CCA_ZipEntry : public CCA_Object, public ICA_ZipEntry {
public:
    // What an entry has to write.
    enum class Content {
        None,
        Data,
        EmptyFile,  // An archive had it in no bytes, so there is no reader.
        Lost,       // It ought to have data, but they could not be read.
    };

    // Where an entry was read from.
    struct Origin {
        CA_ZipRecord record;
        std::uint32_t headerPosition;
    };

    // An entry whose data are a range of `archive`; null when memory runs out.
    static std::unique_ptr<CCA_ZipEntry> From(const ArchivedEntry& archived,
                                              ICA_StreamReader& archive);

    CCA_ZipEntry();
    explicit CCA_ZipEntry(const EntryTimes& times) : m_times(times) {}
    ~CCA_ZipEntry() override;

    int IsDirectory() override { return (m_attributes & CA_ZipAttribute_Directory) != 0; }
    void SetDirectory(int directory) override;
    CCA_String GetName() override { return m_name; }
    void SetName(const char* name) override;
    int GetMethod() override { return m_method; }
    void SetMethod(int method) override { m_method = method; }
    ICA_StreamReader* OpenDataReader() override;
    unsigned int GetSize() override { return m_size; }
    void SetData(ICA_StreamReader* data, int deferCompression) override;
    int WriteData(ICA_StreamWriter* out) override;
    ICA_StreamReader* GetDataReader() override { return m_data.get(); }
    void SetDataReader(ICA_StreamReader* reader) override;
    unsigned int GetAttributes() override { return m_attributes; }
    void SetAttributes(unsigned int attributes) override { m_attributes = attributes; }
    CCA_Datetime GetTime(int which) override;
    void SetTime(int which, const CCA_Datetime& time) override;
    void SetUserValue(int value) override { m_userValue = value; }
    int GetUserValue() override { return m_userValue; }
    unsigned long long GetLocalHeaderOffset() override { return m_headerOffset; }

    // Data whose compression is deferred have theirs only after WriteData().
    unsigned int GetCrc() const { return m_crc; }
    // Whether the entry's reader holds the bytes as an archive stores them.
    bool IsStoredForm() const { return m_storedForm; }
    // The method that the bytes to write are, or will be, compressed by. Bytes that the library
    // packed itself, or read from an archive, keep theirs whatever SetMethod() says afterwards.
    int GetStoredMethod() const {
        return m_storedForm ? m_storedMethod.value_or(m_method) : m_method;
    }
    Content GetContent() const { return m_content; }
    // Nothing for a new entry, and once the data have been replaced.
    const std::optional<Origin>& GetOrigin() const { return m_origin; }

private:
    friend class CCA_Zip;

    bool AttachData(const ArchivedEntry& archived, ICA_StreamReader& archive);

    // The folder that owns the entry, and the name that it has there.
    CCA_Zip* m_parent = nullptr;
    CCA_String m_key;

    CCA_String m_name;
    int m_method = CA_ZIPCompressMethod_Store;
    unsigned int m_attributes = 0;
    EntryTimes m_times;
    int m_userValue = 0;

    ReaderPtr m_data;
    Content m_content = Content::None;
    bool m_storedForm = true;
    // Nothing for bytes that a caller gave in their stored form.
    std::optional<int> m_storedMethod;
    unsigned int m_size = 0;
    unsigned int m_crc = 0;
    unsigned int m_headerOffset = 0;
    std::optional<Origin> m_origin;
};

}  // namespace tessel
