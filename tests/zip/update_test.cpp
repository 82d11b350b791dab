/*
 * Checks what saving a folder does when the archive it was parsed from is passed as the source. A
 * test builds raw bytes, parses them, edits the folder, saves it and parses the result again to
 * compare names, contents and local header offsets. SetUserValue(1) on the root marks the folder
 * as changed, and tests that leave it out exercise the unchanged case.
 */
#include "zip_test.h"

namespace tessel::test {
namespace {

using Updates = LibraryTest;

// "kept" has to stay first, since tests below expect its local header right at the start of the
// archive.
const std::vector<RawEntry> kEntries = {{"kept", "1"}, {"changed", "2"}, {"removed", "3"}};

void Replace(ICA_ZipEntry& entry, const std::string& content) {
    // The 1 defers reading, as in NewEntry, so the entry takes over the reader and nothing here
    // deletes it.
    entry.SetData(new FakeReader(ToBytes(content)), 1);
}

TEST_F(Updates, OfAnUnchangedFolderAreACopy) {
    Archive archive(RawArchive(kEntries));
    // An arbitrary position other than the start: the save must still copy from byte 0 and put the
    // position back.
    archive.reader.SetPosition(5);
    EXPECT_EQ(Saved(*archive, &archive.reader), archive.reader.bytes);
    EXPECT_EQ(archive.reader.GetPosition(), 5U);
}

TEST_F(Updates, AppendOnlyTheChangesWhereverTheArchiveLies) {
    for (const Bytes& source : {RawArchive(kEntries), RawZip64Archive(kEntries)}) {
        // The bytes in front of the archive in the source, then those already in the writer. The
        // first pair gives the list its type.
        for (const auto& [inSource, inWriter] : {std::pair(0U, 0U), {100, 0}, {0, 30}, {100, 30}}) {
            Archive archive(Bytes(inSource) + source);
            (*archive).SetUserValue(1);
            (*archive).Remove("removed");
            Replace(archive["changed"], "new");
            archive["changed"].SetUserValue(1);

            FakeWriter out;
            ASSERT_TRUE(Write(out, Bytes(inWriter)));
            ASSERT_TRUE(Save(*archive, out, &archive.reader));
            const Bytes copy = Bytes(inWriter) + archive.reader.bytes;
            // The data of "removed" thus stays in the output; only the new list omits it.
            EXPECT_THAT(ToString(out.bytes), testing::StartsWith(ToString(copy)));

            const Archive updated(out.bytes);
            EXPECT_EQ(FilesOf(*updated), (Files{{"kept", "1"}, {"changed", "new"}}));
            // Offsets count from the start of the whole output: with 100 and 30 bytes in front,
            // "kept" lies at 130, and "changed" comes directly after the copy.
            EXPECT_EQ(updated["kept"].GetLocalHeaderOffset(), inSource + inWriter);
            EXPECT_EQ(updated["changed"].GetLocalHeaderOffset(), copy.size());
        }
    }
}

TEST_F(Updates, ListAnUnchangedEntryAsItsLocalHeaderHasIt) {
    for (const RawEntry& raw : {RawEntry{.name = "文", .flags = 0x0808}, RawEntry{"文"}}) {
        Archive archive(RawArchive({raw}));
        (*archive).SetUserValue(1);
        const Bytes& source = archive.reader.bytes;
        const Bytes record = Patched(RawCentral(raw, 0), 4, {63});
        // The old list stays inside the copied source, so the new one starts at source.size() and
        // holds one record.
        EXPECT_EQ(Saved(*archive, &archive.reader),
                  source + record + RawEnd(1, record.size(), source.size()));
    }
}

TEST_F(Updates, WriteAnewAnEntryWhoseStoredNameIsUnsafe) {
    // Whatever precedes the last ".." goes too, so "a/b/../c" becomes "c" and not "a/c".
    const std::pair<std::string, std::string> cases[] = {
        {"../x", "x"}, {"/abs/p", "abs/p"}, {"C:\\dir\\..\\x.txt", "x.txt"}, {"a/b/../c", "c"}};
    for (const auto& [raw, safe] : cases) {
        Archive archive(RawArchive({{raw, "1"}, {"kept", "2"}}));
        (*archive).SetUserValue(1);
        const Bytes& source = archive.reader.bytes;
        const Bytes saved = Saved(*archive, &archive.reader);
        ASSERT_THAT(ToString(saved), testing::StartsWith(ToString(source)));
        // The copied part still contains the raw name, so only what follows it is searched.
        EXPECT_THAT(ToString(saved).substr(source.size()), testing::Not(testing::HasSubstr(raw)));

        const Archive updated(saved);
        EXPECT_EQ(FilesOf(*updated), (Files{{safe, "1"}, {"kept", "2"}})) << raw;
        EXPECT_GE(updated[safe].GetLocalHeaderOffset(), source.size());
        EXPECT_EQ(updated["kept"].GetLocalHeaderOffset(), archive["kept"].GetLocalHeaderOffset());
    }
}

TEST_F(Updates, OfAnUnchangedFolderListTheCopyForWhatIsAddedAfter) {
    Archive archive(RawArchive(kEntries));
    // The temporary entry lives until the end of this statement, and so past the Finish call
    // inside CopiedAndAdded.
    const Bytes copied = CopiedAndAdded(archive, *NewEntry("added", "4", kDeflate));
    const Bytes& source = archive.reader.bytes;
    EXPECT_THAT(ToString(copied), testing::StartsWith(ToString(source)));
    const Archive updated(copied);
    EXPECT_EQ(FilesOf(*updated),
              (Files{{"kept", "1"}, {"changed", "2"}, {"removed", "3"}, {"added", "4"}}));
    EXPECT_EQ(updated["kept"].GetLocalHeaderOffset(), 0U);
}

TEST_F(Updates, OfAnUnchangedFolderWriteAnewWhatTheCopyLacks) {
    Archive archive(RawArchive({{"../x", "1"}, {"kept", "2"}}));
    const Files files = {{"x", "1"}, {"kept", "2"}};
    const Bytes saved = Saved(*archive, &archive.reader);
    // This is the signature of a central directory record. Finding it after the copy shows that a
    // new list was written although the root is not marked, because "../x" cannot be kept as it
    // is.
    EXPECT_THAT(ToString(saved).substr(archive.reader.bytes.size()), testing::HasSubstr("PK\1\2"));
    EXPECT_EQ(FilesIn(saved), files);

    // This source lacks "x" and has other content for "kept", so both entries must come from the
    // parsed archive.
    FakeReader other(RawArchive({{"kept", "9"}}));
    EXPECT_EQ(FilesIn(Saved(*archive, &other)), files);
}

TEST_F(Updates, WriteAnewWhatWasChangedWithoutBeingMarked) {
    Archive archive(RawArchive(kEntries));
    (*archive).SetUserValue(1);
    // Only the root is marked here, unlike the earlier test that also marks the entry, so the save
    // has to notice the new name, data and entry by itself.
    archive["kept"].SetName("KEPT");
    Replace(archive["changed"], "new");
    Put(*archive, NewEntry("added", "4"));
    EXPECT_EQ(FilesIn(Saved(*archive, &archive.reader)),
              (Files{{"KEPT", "1"}, {"changed", "new"}, {"removed", "3"}, {"added", "4"}}));
}

TEST_F(Updates, DoNotTrustASourceThatIsAnotherArchive) {
    const Archive archive(RawArchive(kEntries));
    (*archive).SetUserValue(1);
    // The name and the content length match the real "kept", so only the content, "9" instead of
    // "1", would reveal a wrong copy.
    FakeReader other(RawArchive({{"kept", "9"}}));
    EXPECT_EQ(FilesIn(Saved(*archive, &other)), FilesOf(*archive));
}

TEST_F(Updates, NeedASourceAndAFileToList) {
    Archive archive(RawArchive({{}, {.name = "d/", .stored = "", .attributes = 0x10}}));
    FakeWriter out;
    // Called directly because Save asks for an update only when it has a source, and so cannot
    // produce this combination.
    EXPECT_FALSE(CreatorPtr(Factory().CreateZipCreator(&out))->AddFolder(&*archive, nullptr, 1, 0));

    (*archive).SetUserValue(1);
    (*archive).Remove("a");
    // Only the folder "d/" is left, which gives the update no file to list.
    EXPECT_FALSE(Save(*archive, out, &archive.reader));
}

}  // namespace
}  // namespace tessel::test
