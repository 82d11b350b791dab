// Writes an archive, anew or as an update of another.
#pragma once

#include <optional>

#include <tessel/array.h>
#include <tessel/zip.h>

#include "zip/entry.h"
#include "zip/format.h"
#include "zip/limited_writer.h"

namespace tessel {

class CCA_ZipCreator final : public CCA_Object, public ICA_ZipCreator {
public:
    explicit CCA_ZipCreator(ICA_StreamWriter* writer);

    int AddFolder(ICA_Zip* folder, ICA_StreamReader* source, int update, int reserved) override;
    int AddEntry(ICA_ZipEntry* entry) override;
    int Finish() override;

private:
    // The archive that an update starts with, and where its copy lies in the writer.
    struct Source {
        ICA_StreamReader& reader;
        unsigned int copyPosition;
        // Whether the caller says that nothing changed.
        bool unchanged;
    };

    bool AddFiles(ICA_Zip& folder, const Source* source);
    bool KeepEntry(CCA_ZipEntry& entry, const Source& source);
    bool WriteEntry(CCA_ZipEntry& entry, const CCA_String& name);
    bool WriteDeferredData(CCA_ZipEntry& entry, CA_ZipRecord& record);
    bool WriteCentralDirectory();
    bool Flush() { return FlushChecked(m_writer->Inner()); }

    // Refuses what offsets of 32 bits cannot reach. Nothing after Finish().
    std::optional<LimitedWriter> m_writer;
    CCA_ObjArrayTemplate<CA_ZipRecord> m_records;
    // Whether an unchanged archive has been copied, which lists its own entries.
    bool m_copiedUnchanged = false;
    // Whether anything has been written that no copied directory lists.
    bool m_needsDirectory = false;
};

}  // namespace tessel
