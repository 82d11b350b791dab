/*
 * Wraps C library streams as files that keep their own position, and builds on them a replacement
 * that is normally written beside its target and then renamed over it. Reads and writes pass
 * through Turn, which seeks when the direction changes, and Reposition updates the kept position
 * and direction once the stream has moved. Operations on the stream do not check for null, so a
 * file must test true before they are used. In a Replacement, a filled m_name marks a file beside
 * the target that must still be renamed or removed.
 */
#include "platform/file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel::platform {
namespace {

std::FILE* OpenForReading(const char* path) {
    std::FILE* file = std::fopen(path, "rbe");
    struct stat status {};
    // A folder opens like a file here, and only fails when it is read.
    if (file && (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode))) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::FILE* CreatePrivate(const char* path) {
    const int descriptor = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, "wb+");
    // A failed fdopen leaves the descriptor with the caller, and O_EXCL means that the file was
    // made here, so both are undone.
    if (!file) {
        close(descriptor);
        RemoveFile(path);
    }
    return file;
}

// The file that `path` leads to through links; the path itself when it is no link.
bool Resolve(const char* path, char (&resolved)[PATH_MAX]) {
    struct stat status {};
    // lstat looks at the last part of the path. A link that leads nowhere fails in realpath,
    // whereas a plain path need not exist yet.
    if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode))
        return realpath(path, resolved) != nullptr;
    const std::size_t length = std::strlen(path);
    if (length >= sizeof resolved)
        return false;
    std::memcpy(resolved, path, length + 1);
    return true;
}

}  // namespace

File::File(const char* path, Mode mode)
    : m_file(mode == Mode::Read     ? OpenForReading(path)
             : mode == Mode::Create ? std::fopen(path, "wb+e")
                                    : CreatePrivate(path)) {}

std::optional<std::uint64_t> File::Size() {
    if (fseeko(m_file.get(), 0, SEEK_END) != 0)
        return std::nullopt;
    const off_t end = ftello(m_file.get());
    // Going back comes before the test of `end`, so that a failed ftello does not leave the stream
    // at its end.
    if (!Reposition(m_position) || end < 0)
        return std::nullopt;
    return end;
}

bool File::Seek(std::uint64_t position) {
    return position == m_position || Reposition(position);
}

bool File::Reposition(std::uint64_t position) {
    if (fseeko(m_file.get(), static_cast<off_t>(position), SEEK_SET) != 0)
        return false;
    m_position = position;
    m_direction = Direction::None;
    return true;
}

// The C library wants a seek between reading and writing.
bool File::Turn(Direction direction) {
    // After 10 bytes are read from the start, a write finds the direction Reading and first seeks
    // to 10. The first transfer after a seek finds None and goes straight on.
    if (m_direction != Direction::None && m_direction != direction && !Reposition(m_position))
        return false;
    m_direction = direction;
    return true;
}

std::size_t File::Read(void* buffer, std::size_t size) {
    if (size == 0 || !Turn(Direction::Reading))
        return 0;
    const std::size_t count = std::fread(buffer, 1, size, m_file.get());
    m_position += count;
    return count;
}

std::size_t File::Write(const void* data, std::size_t size) {
    if (size == 0 || !Turn(Direction::Writing))
        return 0;
    const std::size_t count = std::fwrite(data, 1, size, m_file.get());
    m_position += count;
    return count;
}

void File::Flush() {
    std::fflush(m_file.get());
}

bool File::HasFailed() const {
    return std::ferror(m_file.get()) != 0;
}

bool File::Close() {
    // The error flag must be read while the stream exists. Releasing the pointer then keeps Closer
    // from closing it again, and the File tests false afterwards.
    const bool failed = HasFailed();
    return std::fclose(m_file.release()) == 0 && !failed;
}

bool File::IsAt(const char* path) const {
    struct stat own {};
    struct stat other {};
    // Device and inode together identify a file, so links and different spellings of a path still
    // match.
    return fstat(fileno(m_file.get()), &own) == 0 && stat(path, &other) == 0 &&
           own.st_dev == other.st_dev && own.st_ino == other.st_ino;
}

void RemoveFile(const char* path) {
    unlink(path);
}

Replacement::Replacement(const char* target) {
    // Create can fail with m_name holding a name that another file owns, as when each attempt met
    // EEXIST. Clearing it keeps the destructor from removing that file.
    if (!Create(target))
        m_name[0] = 0;
}

Replacement::~Replacement() {
    if (m_name[0] != 0)
        RemoveFile(m_name);
}

bool Replacement::Create(const char* target) {
    if (!target || !Resolve(target, m_target))
        return false;
    struct stat status {};
    const bool exists = stat(m_target, &status) == 0;
    // A rename needs write permission on the folder, not on the target, so a read-only target has
    // to be refused here.
    if (exists && access(m_target, W_OK) != 0)
        return false;
    // A device or a pipe is not a file that could be replaced, and a file in a folder that takes
    // no new ones cannot be either. They are written as they are.
    const auto writeInPlace = [&] {
        m_name[0] = 0;
        m_file = File(m_target, File::Mode::Create);
        return static_cast<bool>(m_file);
    };
    if (exists && !S_ISREG(status.st_mode))
        return writeInPlace();

    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::uint32_t tag = 0;
        if (getentropy(&tag, sizeof tag) != 0)
            return false;
        const int length = std::snprintf(m_name, sizeof m_name, "%s.%08x", m_target, tag);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof m_name)
            return false;
        // A new file's permissions come from the process's mask, as they would for the target.
        constexpr mode_t kNewFile = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
        const int descriptor = open(m_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFile);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor < 0)
            return exists && errno == EACCES && writeInPlace();
        std::FILE* file = nullptr;
        // The process's mask has already cut the mode given to open: with a mask of 022, a target
        // of 0664 would come out as 0644. fchmod is not subject to the mask.
        if (!exists || fchmod(descriptor, status.st_mode & ~S_IFMT) == 0)
            file = fdopen(descriptor, "wb+");
        if (!file) {
            close(descriptor);
            RemoveFile(m_name);
            return false;
        }
        m_file = File(file);
        return true;
    }
    return false;
}

bool Replacement::Commit() {
    if (!m_file)
        return false;
    // The order matters: Flush hands the buffer to the system, fsync brings it to the disk, and
    // only then may the rename show the new file. A file written in place is not synced.
    m_file.Flush();
    const bool isBeside = m_name[0] != 0;
    const bool synced = !isBeside || fsync(fileno(m_file.m_file.get())) == 0;
    if (!m_file.Close() || !synced)
        return false;
    if (!isBeside)
        return true;
    // On failure m_name stays filled, so the destructor removes the file and the target keeps its
    // content.
    if (std::rename(m_name, m_target) != 0)
        return false;
    m_name[0] = 0;
    return true;
}

}  // namespace tessel::platform
