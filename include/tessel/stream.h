/// @file
/// Byte streams over files, memory and ranges of other streams.
#pragma once

#include <tessel/string.h>

/// A seekable source of bytes, for one thread at a time. Callers may implement it.
class TESSEL_API ICA_StreamReader {
public:
    /// Opens a file.
    /// @param path The file's path.
    /// @param scrambled Nonzero when the first 32 bytes are XORed with the 16 bytes that the start
    ///                  of the file's name spells in hexadecimal. The reader undoes that.
    /// @return A reader that the caller deletes; null when the file cannot be opened or holds
    ///         4 GiB or more.
    static ICA_StreamReader* CreateFileStreamReader(const CA_WChar* path, int scrambled = 0);
    /// The same for a path in the local code page. On Linux the system takes a path as bytes, so
    /// these go to it as they stand, UTF-8 or not, and a wide path goes as UTF-8.
    static ICA_StreamReader* CreateFileStreamReader(const char* path, int scrambled = 0);
    /// Reads from a block of memory.
    /// @param data The bytes.
    /// @param size How many there are.
    /// @param owns Nonzero to have the reader release the block with CA_FreeMemory(); otherwise
    ///             the block must outlive it.
    /// @return A reader that the caller deletes; null when `data` is null or memory runs out, and
    ///         the block is then still the caller's.
    static ICA_StreamReader* CreateMemoryStreamReader(unsigned char* data, unsigned int size,
                                                      int owns = 0);
    /// Reads `size` bytes of `parent` from `offset`. The parent must outlive the result, and every
    /// read moves the parent's position.
    /// @return A reader that the caller deletes; null when the range is not inside the parent.
    static ICA_StreamReader* CreateSubStreamReader(ICA_StreamReader* parent, unsigned int offset,
                                                   unsigned int size);

    virtual ~ICA_StreamReader();
    /// The total number of bytes.
    virtual unsigned int GetSize() = 0;
    /// Where the next read starts.
    virtual unsigned int GetPosition() = 0;
    /// Moves to `position`.
    /// @return 0 on failure.
    virtual int SetPosition(unsigned int position) = 0;
    /// Reads exactly `size` bytes and moves past them.
    /// @return 0 unless all were read.
    virtual int ReadBlock(void* buffer, unsigned int size) = 0;
    /// The whole content, when the reader has it in memory; otherwise null.
    virtual unsigned char* GetBuffer();
    /// An independent reader over the same bytes, at the same position.
    /// @return A reader that the caller deletes; null when that is not possible.
    virtual ICA_StreamReader* Clone();
    /// The path of the file behind the reader; empty when there is none.
    virtual CCA_WString GetFileName();
};

/// A seekable sink of bytes that can read them back, for one thread at a time. Callers may
/// implement it.
class TESSEL_API ICA_StreamWriter {
public:
    /// Creates a file, or empties an existing one. The second argument is not used.
    /// @return A writer that the caller deletes, which closes the file; null when the file cannot
    ///         be opened.
    static ICA_StreamWriter* CreateFileStreamWriter(const CA_WChar* path, int = 0);
    /// The same for a path in the local code page, which reaches the system as a reader's does.
    static ICA_StreamWriter* CreateFileStreamWriter(const char* path, int = 0);
    /// Writes into memory, less than 2 GiB of it.
    /// @param growBy The least number of bytes by which the storage grows; -1 for the default.
    /// @return A writer that the caller deletes; null when memory runs out.
    static ICA_StreamWriter* CreateMemoryStreamWriter(int growBy = -1);

    virtual ~ICA_StreamWriter();
    /// The total number of bytes.
    virtual unsigned int GetSize() = 0;
    /// Where the next write or read starts.
    virtual unsigned int GetPosition() = 0;
    /// Moves to `position`. A memory writer refuses one beyond its end.
    /// @return 0 on failure.
    virtual int SetPosition(unsigned int position) = 0;
    /// Writes `size` bytes and moves past them.
    /// @return 0 unless all were written.
    virtual int WriteBlock(const void* data, unsigned int size) = 0;
    /// Reads back exactly `size` bytes and moves past them.
    /// @return 0 unless all were read.
    virtual int ReadBlock(void* buffer, unsigned int size) = 0;
    /// Pushes buffered bytes out.
    virtual void Flush();
    /// The whole content, when the writer has it in memory; otherwise null. Writing invalidates the
    /// pointer.
    virtual unsigned char* GetBuffer();
    /// An independent writer with a copy of the bytes, at the same position.
    /// @return A writer that the caller deletes; null when that is not possible.
    virtual ICA_StreamWriter* Clone();
    /// Hands the content over and leaves the writer empty. Ask for GetSize() first.
    /// @return A block that the caller releases with CA_FreeMemory(); null when the writer is empty
    ///         or not in memory.
    virtual unsigned char* Detach();
    /// The path of the file behind the writer; empty when there is none.
    virtual CCA_WString GetFileName();
};
