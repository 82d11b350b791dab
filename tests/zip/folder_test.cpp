/*
 * Checks how a zip folder looks up, walks, renames and lets go of its entries, with a new folder
 * from the factory for each test. Entries go in through Put or Add, and are then compared by
 * address or as a map of names to contents. Ownership runs through the tests: a folder owns the
 * entries it holds, while one that it displaces or refuses is left to the caller.
 */
#include "zip_test.h"

namespace tessel::test {
namespace {

class Folders : public LibraryTest {
protected:
    const FolderPtr folder{Factory().CreateZip()};
};

TEST_F(Folders, FindPrefersTheExactNameAndThenTheLastThatDiffersInCase) {
    ICA_ZipEntry& first = Put(*folder, NewEntry("a/b.xml", ""));
    ICA_ZipEntry& last = Put(*folder, NewEntry("A/b.xml", ""));
    ICA_ZipEntry& replaced = Put(*folder, NewEntry("\xEF\xBF\xBD", ""));
    EXPECT_EQ(folder->Find("a/b.xml"), &first);
    EXPECT_EQ(folder->Find("a/B.XML"), &last);
    // The lookup that ignores case takes an invalid byte for U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(folder->Find("\xFF"), &replaced);
    for (const char* missing : {"a", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(folder->Find(missing), nullptr);
        folder->Remove(missing);
    }
    // Unlike Find, Remove wants the exact name, so all three entries stay.
    folder->Remove("a/B.XML");
    EXPECT_EQ(folder->GetCount(), 3);

    folder->Remove("A/b.xml");
    EXPECT_EQ(folder->GetCount(), 2);
    // "a/b.xml" is still in the folder, but the lookup that ignores case does not fall back on it.
    EXPECT_EQ(folder->Find("A/b.xml"), nullptr);
}

TEST_F(Folders, FindAndRemoveNeedNoMemory) {
    ICA_ZipEntry& first = Put(*folder, NewEntry("a/b.xml", ""));
    ICA_ZipEntry& last = Put(*folder, NewEntry("A/b.xml", ""));
    memory.FailFrom();
    EXPECT_EQ(folder->Find("a/b.xml"), &first);
    EXPECT_EQ(folder->Find("a/B.XML"), &last);
    EXPECT_EQ(folder->Find("a"), nullptr);
    folder->Remove("a/B.XML");
    folder->Remove("a/b.xml");
    EXPECT_EQ(folder->GetCount(), 1);
}

TEST_F(Folders, AreWalkedByBucketWithTheNewestFirst) {
    EXPECT_EQ(folder->GetStartPosition(), nullptr);
    // Of 17 buckets, "a" and "r" share the 13th, "b" has the 14th and "f" the first.
    for (const char* name : {"a", "b", "r", "f"})
        Put(*folder, NewEntry(name, ""));
    std::string order;
    for (CA_ZipPosition position = folder->GetStartPosition(); position;) {
        CCA_String name;
        ICA_ZipEntry* entry = nullptr;
        folder->GetNext(position, name, entry);
        EXPECT_EQ(entry->GetName(), name);
        order += name;
    }
    // The codes of f, a, r and b leave 0, 12, 12 and 13 when divided by 17, and "r" was added
    // after "a".
    EXPECT_EQ(order, "frab");
}

TEST_F(Folders, ADisplacedOrRefusedEntryIsTheCallers) {
    const EntryPtr displaced(&Put(*folder, NewEntry("x", "1")));
    Put(*folder, NewEntry("x", "2"));
    // If the folder still tracked the displaced entry, this would rename something in it.
    displaced->SetName("y");
    folder->Add("", displaced.get());
    folder->Add(nullptr, displaced.get());
    folder->Add("z", nullptr);
    EXPECT_EQ(FilesOf(*folder), (Files{{"x", "2"}}));
}

TEST_F(Folders, AnEntryIsNeverInTwoPlaces) {
    ICA_ZipEntry* entry = NewEntry("own name", "1").release();
    Put(*folder, NewEntry("own name", "2"));
    folder->Add("first", entry);
    folder->Add("second", entry);
    folder->Add("second", entry);
    EXPECT_EQ(FilesOf(*folder), (Files{{"own name", "2"}, {"second", "1"}}));

    entry->SetName("second");
    entry->SetName("Third");
    EXPECT_EQ(folder->Find("third"), entry);
    // An empty name is refused and the entry keeps the one it has.
    entry->SetName("");
    EXPECT_EQ(FilesOf(*folder), (Files{{"own name", "2"}, {"Third", "1"}}));

    const FolderPtr other(Factory().CreateZip());
    other->Add("fourth", entry);
    EXPECT_EQ(FilesOf(*folder), (Files{{"own name", "2"}}));
    entry->SetName("fifth");
    EXPECT_EQ(FilesOf(*other), (Files{{"fifth", "1"}}));
    // The entry takes itself out of its folder, which would otherwise delete it a second time.
    delete entry;
    EXPECT_EQ(other->GetCount(), 0);
}

TEST_F(Folders, NestButNotInACircle) {
    ICA_Zip* inner = Factory().CreateZip();
    auto* innerAsEntry = dynamic_cast<ICA_ZipEntry*>(inner);
    Put(*inner, NewEntry("deep", "1"));
    folder->Add("inner", innerAsEntry);
    inner->Add("outer", dynamic_cast<ICA_ZipEntry*>(folder.get()));
    inner->Add("itself", innerAsEntry);
    EXPECT_EQ(inner->GetCount(), 1);

    innerAsEntry->SetUserValue(7);
    EXPECT_EQ(inner->GetUserValue(), 7);

    Put(*folder, NewEntry("top", "2"));
    // The nested folder is left out of what is saved.
    EXPECT_EQ(FilesIn(Saved(*folder)), (Files{{"top", "2"}}));
}

}  // namespace
}  // namespace tessel::test
