// The streams over files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <tessel/stream.h>

#include "platform/file.h"

namespace tessel {

class CCA_FileStreamReader final : public CCA_Object, public ICA_StreamReader {
public:
    // An 8-bit path reaches the system as it stands, and a wide one as UTF-8.
    static std::unique_ptr<CCA_FileStreamReader> Open(const char* path, bool scrambled);
    static std::unique_ptr<CCA_FileStreamReader> Open(const CCA_WString& path, bool scrambled);

    CCA_FileStreamReader(platform::File file, CCA_String systemPath, CCA_WString path,
                         unsigned int size);

    unsigned int GetSize() override { return m_size; }
    unsigned int GetPosition() override;
    int SetPosition(unsigned int position) override;
    int ReadBlock(void* buffer, unsigned int size) override;
    ICA_StreamReader* Clone() override;
    CCA_WString GetFileName() override { return m_path; }

    // Whether `path` names the file that is being read, through whatever links.
    bool Reads(const char* path) const { return m_file.IsAt(path); }

private:
    static constexpr unsigned int kScrambledBytes = 32;
    using Key = std::array<std::uint8_t, kScrambledBytes / 2>;

    static std::unique_ptr<CCA_FileStreamReader> Open(CCA_String systemPath, CCA_WString path,
                                                      bool scrambled);
    static Key KeyFromFileName(const CCA_WString& path);

    platform::File m_file;
    CCA_String m_systemPath;  // What a clone opens.
    CCA_WString m_path;
    unsigned int m_size;
    Key m_key{};  // All zero for a plain file.
};

class CCA_FileStreamWriter final : public CCA_Object, public ICA_StreamWriter {
public:
    // Creates the file or empties it. Paths reach the system as the reader's do.
    static std::unique_ptr<CCA_FileStreamWriter> Create(const char* path);
    static std::unique_ptr<CCA_FileStreamWriter> Create(const CCA_WString& path);
    // Creates a file that only its owner can read; null when the name is taken.
    static std::unique_ptr<CCA_FileStreamWriter> CreatePrivate(const char* path);

    explicit CCA_FileStreamWriter(CCA_WString path);

    unsigned int GetSize() override;
    unsigned int GetPosition() override;
    int SetPosition(unsigned int position) override;
    int WriteBlock(const void* data, unsigned int size) override;
    int ReadBlock(void* buffer, unsigned int size) override;
    void Flush() override;
    CCA_WString GetFileName() override { return m_path; }

    // Whether a write has failed, perhaps only when the buffer was flushed.
    bool HasFailed() const { return m_file.HasFailed(); }
    // Closes the file, after which the writer may only be deleted. True when all bytes arrived.
    [[nodiscard]] bool Close() { return m_file.Close(); }

private:
    static std::unique_ptr<CCA_FileStreamWriter> Open(const char* systemPath, CCA_WString path,
                                                      platform::File::Mode mode);

    platform::File m_file;
    CCA_WString m_path;
};

}  // namespace tessel
