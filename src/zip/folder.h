// A folder of entries.
#pragma once

#include <tessel/map.h>
#include <tessel/zip.h>

#include "zip/entry.h"

namespace tessel {

class CCA_Zip final : public CCA_ZipEntry, public ICA_Zip {
public:
    ~CCA_Zip() override;

    int GetCount() override { return m_entries.GetCount(); }
    CA_ZipPosition GetStartPosition() override;
    void GetNext(CA_ZipPosition& position, CCA_String& name, ICA_ZipEntry*& entry) override;
    ICA_ZipEntry* Find(const char* name) override;
    void Add(const char* name, ICA_ZipEntry* entry) override;
    void Remove(const char* name) override;
    // The folder and the entry share one value.
    void SetUserValue(int value) override { CCA_ZipEntry::SetUserValue(value); }
    int GetUserValue() override { return CCA_ZipEntry::GetUserValue(); }

    // Sizes the tables of an empty folder.
    void Reserve(int count);
    // Takes an entry of an archive under its own name, and deletes any that had this name. False
    // when memory runs out, and when the archive's names are chosen to collide.
    [[nodiscard]] bool Adopt(std::unique_ptr<CCA_ZipEntry> entry);
    // Moves one of the folder's entries to another name. A failure changes nothing.
    [[nodiscard]] bool Rename(CCA_ZipEntry& entry, const CCA_String& name);
    // Takes an entry out of its folder, if it has one.
    static void Detach(CCA_ZipEntry& entry);

private:
    using EntryMap = CCA_MapTemplate<CCA_String, CCA_ZipEntry*>;

    CCA_ZipEntry* FindExactly(const char* name) const;
    std::optional<CCA_ZipEntry*> Insert(const CCA_String& name, const CCA_String& lowerCase,
                                        CCA_ZipEntry& entry);
    bool IsInside(const CCA_ZipEntry& entry) const;

    EntryMap m_entries;
    // The name that was added last for each lower-case name.
    CCA_MapTemplate<CCA_String, CCA_String> m_namesByLowerCase;
};

}  // namespace tessel
