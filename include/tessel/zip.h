/// @file
/// Reading, changing and writing ZIP archives, which is what OFD packages are.
#pragma once

#include <tessel/flate.h>
#include <tessel/stream.h>
#include <tessel/string.h>
#include <tessel/system.h>

/// The bits of ICA_ZipEntry::GetAttributes().
enum CA_ZipAttribute : int {
    CA_ZipAttribute_ReadOnly = 0x01,   ///< Not to be changed.
    CA_ZipAttribute_Hidden = 0x02,     ///< Not to be listed.
    CA_ZipAttribute_System = 0x04,     ///< Part of the operating system.
    CA_ZipAttribute_Directory = 0x10,  ///< A directory, which has no data.
    CA_ZipAttribute_Archive = 0x20,    ///< Changed since the last backup.
};

/// The three times of an entry. Reading an archive sets all of them to the entry's DOS time, and
/// then each to the matching extended time stamp (in UTC) where there is one.
enum CA_ZipTime : int {
    CA_ZipTime_Access = 0,        ///< The last access.
    CA_ZipTime_Creation = 1,      ///< The creation. This one is written, as the DOS time.
    CA_ZipTime_Modification = 2,  ///< The last change.
};

/// A file or directory of an archive, for one thread at a time. Only the library implements it.
class TESSEL_API ICA_ZipEntry {
public:
    virtual ~ICA_ZipEntry();

    /// 1 when CA_ZipAttribute_Directory is set, else 0.
    virtual int IsDirectory() = 0;
    /// Sets CA_ZipAttribute_Directory for 1, and clears it for any other value.
    virtual void SetDirectory(int directory) = 0;

    /// The full path inside the archive.
    virtual CCA_String GetName() = 0;
    /// Renames the entry. In a folder it moves to the new name as with ICA_Zip::Add(), unless that
    /// is empty. Nothing changes when memory runs out.
    virtual void SetName(const char* name) = 0;

    /// The compression method, as it was set.
    virtual int GetMethod() = 0;
    /// Sets the compression method; one that is no ::CA_ZIPCompressMethod stores the data. Call it
    /// before SetData(): bytes that are compressed already, or that came from an archive, keep the
    /// method that they have, and are read and written with it. Directories are always stored.
    virtual void SetMethod(int method) = 0;

    /// Opens the uncompressed bytes. Those of an archive, and those that SetData() compressed, must
    /// agree with the entry's CRC-32 and be as long as its size; bytes given with SetDataReader()
    /// are taken as they are.
    ///
    /// Above 256 MiB they are unpacked into a temporary file, which stays: take its name from
    /// ICA_StreamReader::GetFileName() and remove it. Data whose compression was deferred are
    /// opened with ICA_StreamReader::Clone(). Nothing is decrypted: an encrypted entry counts as
    /// damaged, and saving copies it as it is.
    /// @return A reader that the caller deletes; null for damaged data and for an entry without
    ///         data, such as a directory or an empty file that an archive stores in no bytes.
    virtual ICA_StreamReader* OpenDataReader() = 0;
    /// The uncompressed size.
    virtual unsigned int GetSize() = 0;

    /// Replaces the content. After a failure GetDataReader() is null and the entry cannot be
    /// written.
    /// @param data The uncompressed bytes; null drops the content.
    /// @param deferCompression 0 to copy and compress them now, so that `data` stays the caller's.
    ///                         Otherwise the entry takes `data` over, and compresses as it writes.
    virtual void SetData(ICA_StreamReader* data, int deferCompression) = 0;
    /// Writes the bytes as an archive stores them, at the position of `out`.
    /// @return 0 for an entry without data and on failure.
    virtual int WriteData(ICA_StreamWriter* out) = 0;

    /// The entry's own reader, or null. Its bytes are compressed unless that was deferred.
    virtual ICA_StreamReader* GetDataReader() = 0;
    /// Takes `reader`, which may be null, in place of the entry's own. Size and CRC-32 stay, and so
    /// does whether the bytes count as compressed.
    virtual void SetDataReader(ICA_StreamReader* reader) = 0;

    /// A combination of ::CA_ZipAttribute.
    virtual unsigned int GetAttributes() = 0;
    /// Replaces all attribute bits.
    virtual void SetAttributes(unsigned int attributes) = 0;

    /// The time that the ::CA_ZipTime `which` names; all zero for any other value.
    virtual CCA_Datetime GetTime(int which) = 0;
    /// Sets the time that the ::CA_ZipTime `which` names, if any. An archive holds even seconds of
    /// the years 1980 to 2107.
    virtual void SetTime(int which, const CCA_Datetime& time) = 0;

    /// Stores a value for the caller. ICA_ZipCreator::AddFolder() takes nonzero to mean "changed".
    virtual void SetUserValue(int value) = 0;
    /// The value from SetUserValue(); 0 at first.
    virtual int GetUserValue() = 0;

    /// Where the entry starts in the archive that it was read from, not counting bytes before that
    /// archive; 0 for a new entry.
    virtual unsigned long long GetLocalHeaderOffset() = 0;
};

/// A place in a walk over an ICA_Zip; null when the walk has ended.
using CA_ZipPosition = void*;

/// A folder: entries under their full paths, which are not split. It owns them, and one thread at a
/// time uses it and them. A folder is also an entry, which `dynamic_cast<ICA_ZipEntry*>` reaches.
class TESSEL_API ICA_Zip {
public:
    /// Deletes every entry.
    virtual ~ICA_Zip();

    /// The number of entries.
    virtual int GetCount() = 0;
    /// The start of a walk over the entries, in the order of a hash map; null for an empty folder.
    virtual CA_ZipPosition GetStartPosition() = 0;
    /// Gives the entry at `position` with its name, and moves on. Adding or renaming an entry, or
    /// removing one that is still to come, spoils a walk.
    virtual void GetNext(CA_ZipPosition& position, CCA_String& name, ICA_ZipEntry*& entry) = 0;

    /// The entry of that name; failing that, the one added last whose name differs only in case.
    /// @return An entry that the folder keeps, or null.
    virtual ICA_ZipEntry* Find(const char* name) = 0;
    /// Takes `entry` over, out of any folder that held it. The entry's own name does not change.
    ///
    /// An entry that had this name leaves the folder undeleted, and is the caller's again. So is
    /// `entry` itself when the name is empty or memory runs out; Find() tells.
    virtual void Add(const char* name, ICA_ZipEntry* entry) = 0;
    /// Deletes the entry of exactly that name, if there is one.
    virtual void Remove(const char* name) = 0;

    /// Stores a value for the caller. ICA_ZipCreator::AddFolder() takes nonzero to mean "changed".
    virtual void SetUserValue(int value) = 0;
    /// The value from SetUserValue(); 0 at first.
    virtual int GetUserValue() = 0;
};

/// Opens an archive, for one thread at a time.
class TESSEL_API ICA_ZipParser {
public:
    virtual ~ICA_ZipParser();

    /// Closes the previous archive and reads the directory of this one, classic or ZIP64. Names
    /// pass through CA_SanitizeZipPath(); of two equal ones the later wins.
    /// @param reader Stays the caller's. The entries read from it, so it must outlive them.
    /// @return 0 on success, and for an empty archive, whose root is an empty folder. -1 for a
    ///         damaged archive, for one that is built to waste time, when a read fails and when
    ///         memory runs out.
    virtual int Parse(ICA_StreamReader* reader) = 0;
    /// The folder of all entries, which the parser keeps; null unless an archive is open.
    virtual ICA_Zip* GetRoot() = 0;
    /// Deletes the root and its entries.
    virtual void Close() = 0;
};

/// Writes an archive of less than 4 GiB, for one thread at a time. Everything that it is given
/// stays the caller's.
class TESSEL_API ICA_ZipCreator {
public:
    /// Does not finish the archive.
    virtual ~ICA_ZipCreator();

    /// Writes the files of a folder in its order: the entries with data, and the empty files of a
    /// parsed archive. Nested folders are not entered. An entry without a name of its own goes by
    /// its name in the folder.
    ///
    /// An update copies `source` as it is, so old and removed content stays in the result. Then the
    /// entries follow that the copy does not hold as they are: those with a nonzero user value,
    /// new, renamed or given new data, and those whose stored name is not what CA_SanitizeZipPath()
    /// makes of it. When the folder's user value is 0 and nothing follows, the copy is all that is
    /// written; entries that are added later are listed together with the copied ones. Programs
    /// that read an archive from its start, not from its last directory, see the old content.
    /// @param folder The entries.
    /// @param source For an update, the archive that `folder` was parsed from.
    /// @param update Nonzero for an update.
    /// @param reserved Not used.
    /// @return 0 for an empty folder, for an update that leaves no file, and at the first entry
    ///         that cannot be written.
    virtual int AddFolder(ICA_Zip* folder, ICA_StreamReader* source, int update, int reserved) = 0;

    /// Writes one file or directory under its name, which passes through CA_SanitizeZipPath(). For
    /// data whose compression was deferred, the writer must be able to move back.
    /// @return 0 for a file without data or name, for a name beyond 65,535 bytes, and on failure.
    ///         The entry is then not listed, whatever was written of it.
    virtual int AddEntry(ICA_ZipEntry* entry) = 0;

    /// Writes the directory and flushes. After that the creator refuses every call.
    /// @return 1 when the archive has its whole directory. 0 on failure, and when nothing was
    ///         added: nothing is written then.
    virtual int Finish() = 0;
};

/// Makes the ZIP objects; get it from CCA_Context::GetZipFactory(). It has no state, so any thread
/// may use it. The caller deletes what it returns, and null means that memory ran out.
class TESSEL_API CCA_ZipFactory : public CCA_Object {
public:
    /// An empty folder.
    ICA_Zip* CreateZip();
    /// A stored entry without name or data, whose times are now.
    ICA_ZipEntry* CreateZipEntry();
    /// A parser that has no archive yet.
    ICA_ZipParser* CreateZipParser();
    /// A creator that writes from the position of `writer`, which must stay until
    /// ICA_ZipCreator::Finish().
    ICA_ZipCreator* CreateZipCreator(ICA_StreamWriter* writer);
};

/// Makes `name` a path that stays inside the folder that it is extracted to. It loses drive
/// prefixes, leading separators and everything up to its last ".." component; both `/` and `\`
/// separate. It becomes empty when memory runs out.
TESSEL_API void CA_SanitizeZipPath(CCA_String& name);
