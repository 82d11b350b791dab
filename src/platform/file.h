// Buffered files. A path is the bytes that the system takes, which need not be UTF-8.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace tessel::platform {

// An open file that child processes do not inherit. It tests false when it could not be opened.
class File {
public:
    enum class Mode {
        Read,
        Create,         // For reading and writing; an existing file is emptied.
        CreatePrivate,  // The same, but for the owner alone, and the name must be free.
    };

    File() = default;
    File(const char* path, Mode mode);

    explicit operator bool() const { return m_file != nullptr; }

    // Nothing for what has no size, such as a pipe.
    std::optional<std::uint64_t> Size();
    std::uint64_t Position() const { return m_position; }
    bool Seek(std::uint64_t position);

    // Each gives the number of bytes that it moved.
    std::size_t Read(void* buffer, std::size_t size);
    std::size_t Write(const void* data, std::size_t size);

    void Flush();
    bool HasFailed() const;
    // True when everything that was written has arrived.
    bool Close();

    // Whether `path` leads to this file.
    bool IsAt(const char* path) const;

private:
    friend class Replacement;
    enum class Direction { None, Reading, Writing };

    explicit File(std::FILE* file) : m_file(file) {}

    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    bool Reposition(std::uint64_t position);
    bool Turn(Direction direction);

    std::unique_ptr<std::FILE, Closer> m_file;
    // Kept here because asking the C library, or seeking to where it already is, is a system call.
    std::uint64_t m_position = 0;
    Direction m_direction = Direction::None;
};

void RemoveFile(const char* path);

// A new file that takes the place of a target when it is committed, so that a failure on the way
// leaves the target as it was. It lies beside the target (beside the file that a link names), and
// it has the target's permissions, or those of any new file; a target that may not be written stays
// refused. Nothing of it is left unless it is committed.
class Replacement {
public:
    // The target must outlive the replacement.
    explicit Replacement(const char* target);
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    // It tests false when the file could not be made.
    explicit operator bool() const { return static_cast<bool>(m_file); }
    File& Output() { return m_file; }

    // Closes the file and puts it in the target's place; true when all of it arrived there.
    [[nodiscard]] bool Commit();

private:
    bool Create(const char* target);

    File m_file;
    char m_target[PATH_MAX] = {};
    char m_name[PATH_MAX] = {};
};

}  // namespace tessel::platform
