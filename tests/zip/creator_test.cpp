/*
 * Writes archives through the ZIP creator into memory and checks them in two ways: by single
 * fields at fixed offsets and by parsing the result again. Entries are added one at a time or as a
 * whole folder, and Finish then closes the archive, after which the creator accepts nothing more.
 * Other tests give it entries, names, readers and writers that must make it fail.
 */
#include "zip_test.h"

namespace tessel::test {
namespace {

class Creator : public LibraryTest {
protected:
    // The archive of one entry.
    static Bytes Written(const EntryPtr& entry) {
        // A failed step is reported but doesn't stop the test, so the caller may get an incomplete
        // archive back.
        FakeWriter out;
        const CreatorPtr single(Factory().CreateZipCreator(&out));
        EXPECT_TRUE(single->AddEntry(entry.get()));
        EXPECT_TRUE(single->Finish());
        return out.bytes;
    }

    // The creator keeps writing to this object, so it has to be declared first and thereby outlive
    // it.
    FakeWriter writer;
    const CreatorPtr creator{Factory().CreateZipCreator(&writer)};
    const FolderPtr folder{Factory().CreateZip()};
};

TEST_F(Creator, WritesExactlyTheseBytes) {
    for (const bool deferred : {false, true}) {
        const EntryPtr entry = NewEntry("/a.txt", "hello", kStore, deferred);
        // A ZIP time counts in steps of two seconds, so the odd 31 cannot be kept exactly.
        entry->SetTime(CA_ZipTime_Creation, {2025, 3, 15, 13, 45, 31, 0});
        entry->SetAttributes(0x20);
        const RawEntry raw{.name = "a.txt", .stored = "hello", .attributes = 0x20};
        // The central header starts at 40, after 30 bytes of local header, 5 of name and 5 of
        // data. Its version field follows the 4-byte signature, at 44.
        const Bytes madeByVersion63 = Patched(RawArchive({raw}), 44, {63});
        EXPECT_EQ(Written(entry), madeByVersion63);
    }
}

TEST_F(Creator, RecordAndDataAgreeForEveryMethod) {
    const struct {
        int method;
        std::uint64_t written;
        std::uint64_t version;
    } cases[] = {{0, 0, 10}, {8, 8, 20}, {14, 14, 63}, {95, 95, 63}, {12, 0, 10}};
    for (const auto& [method, written, version] : cases) {
        for (const std::string& content : {std::string(), std::string("hello"), Prose(40000)}) {
            for (const bool deferred : {false, true}) {
                const Bytes bytes = Written(NewEntry("a", content, method, deferred));
                // In a local header the version needed to extract lies at 4 and the method at 8.
                // Method 12 is written as 0, with the version of stored data.
                EXPECT_EQ(LeAt(bytes, 4, 2), version);
                EXPECT_EQ(LeAt(bytes, 8, 2), written);
                EXPECT_EQ(FilesIn(bytes), (Files{{"a", content}}));
            }
        }
    }
}

TEST_F(Creator, DeferredDataGoByTheSizeOfTheirPresentReader) {
    const EntryPtr entry = NewEntry("a", "short", kDeflate, true);
    // The entry was made with 5 bytes and now has a reader with 13, so a size remembered from the
    // first would cut the data.
    entry->SetDataReader(new FakeReader(ToBytes("rather longer")));
    EXPECT_EQ(FilesIn(Written(entry)), (Files{{"a", "rather longer"}}));
}

// 0x800 is the ZIP flag for UTF-8 names. The bytes CE C4 are not valid UTF-8 and leave it clear,
// as does a path that is reduced to the plain name a.
TEST_F(Creator, FlagsOnlyNamesThatAreUtf8AndNotAscii) {
    for (const auto& [name, flags] :
         {std::pair("a", 0U), {"文", 0x800U}, {"😀", 0x800U}, {"文\xCE\xC4", 0U}, {"文/../a", 0U}})
        EXPECT_EQ(LeAt(Written(NewEntry(name, "")), 6, 2), flags) << name;
}

TEST_F(Creator, WritesADirectoryStoredAndWithoutData) {
    for (const int method : {kStore, kDeflate, kLzma}) {
        const EntryPtr entry = NewEntry("d/", "left over", method);
        entry->SetDirectory(1);
        const Bytes bytes = Written(entry);
        EXPECT_EQ(LeAt(bytes, 4, 2), 10U);
        EXPECT_EQ(LeAt(bytes, 8, 2), 0U) << method;
        // The CRC-32 lies at 14, and the eight bytes from 18 hold both sizes, so a sum of 0 means
        // that all three are 0.
        EXPECT_EQ(LeAt(bytes, 14, 4) + LeAt(bytes, 18, 8), 0U);
        // Both headers carry the two bytes of the name: 30 + 2 and 46 + 2, followed by the end
        // record of 22. Nothing is left for data.
        EXPECT_EQ(bytes.size(), 32U + 48 + 22);
        EXPECT_EQ(LeAt(bytes, 32 + 10, 2), 0U);
        EXPECT_TRUE(Archive(bytes)["d/"].IsDirectory());
    }
}

TEST_F(Creator, DescribesTheBytesItWritesWhateverTheMethodSaysSince) {
    const std::string content = Prose(5000);
    const FolderPtr packed(Factory().CreateZip());
    Put(*packed, NewEntry("a", content, kDeflate));
    Archive parsed(Saved(*packed));
    const EntryPtr fresh[] = {NewEntry("a", content, kDeflate), NewEntry("a", content, kStore),
                              NewEntry("a", content, kStore, true)};
    // Packed data keep their method, and deferred ones take the last.
    const struct {
        ICA_ZipEntry& entry;
        int method;
        std::uint64_t written;
    } cases[] = {
        {parsed["a"], kStore, kDeflate},
        {*fresh[0], kStore, kDeflate},
        {*fresh[1], kLzma, kStore},
        {*fresh[2], kDeflate, kDeflate},
    };
    for (const auto& [entry, method, written] : cases) {
        entry.SetMethod(method);
        EXPECT_EQ(entry.GetMethod(), method);
        // The reader of the deferred entry cannot be cloned, so its content can be written but not
        // opened.
        if (&entry != fresh[2].get()) {
            EXPECT_TRUE(ContentOf(entry) == content);
        }
        FakeWriter out;
        const CreatorPtr single(Factory().CreateZipCreator(&out));
        EXPECT_TRUE(single->AddEntry(&entry) && single->Finish());
        EXPECT_EQ(LeAt(out.bytes, 8, 2), written);
        EXPECT_TRUE(FilesIn(out.bytes) == (Files{{"a", content}}));
    }
    (*parsed).SetUserValue(1);
    // The entry still has the method kStore set from the loop while its data are deflated, so
    // saving the folder must keep the two apart as well.
    EXPECT_TRUE(FilesIn(Saved(*parsed, &parsed.reader)) == (Files{{"a", content}}));
}

TEST_F(Creator, RefusesWhatCouldNotBeReadBack) {
    const EntryPtr noData(Factory().CreateZipEntry());
    noData->SetName("a");
    EXPECT_FALSE(creator->AddEntry(nullptr));
    EXPECT_FALSE(creator->AddEntry(noData.get()));
    EXPECT_FALSE(creator->AddEntry(NewEntry("..", "no name").get()));
    // The name length is a 16-bit field, so 65536 would be written as 0. The longest name that
    // fits is tried at the end.
    EXPECT_FALSE(creator->AddEntry(NewEntry(std::string(65536, 'n'), "").get()));
    EXPECT_FALSE(creator->AddFolder(nullptr, nullptr, 0, 0));
    EXPECT_FALSE(creator->AddFolder(folder.get(), nullptr, 0, 0));
    EXPECT_FALSE(creator->Finish());
    // Refusals come before the first byte is written, and Finish adds no end record to an archive
    // without entries.
    EXPECT_TRUE(writer.bytes.empty());

    const std::string longest(65535, 'n');
    EXPECT_EQ(FilesIn(Written(NewEntry(longest, "1"))), (Files{{longest, "1"}}));
}

TEST_F(Creator, CountsBytesBeforeItAndEndsWithFinish) {
    ASSERT_TRUE(Write(writer, Bytes(10)));
    ICA_ZipEntry& entry = Put(*folder, NewEntry("a", "1"));
    EXPECT_TRUE(creator->AddEntry(&entry));
    EXPECT_TRUE(creator->Finish());
    const Bytes finished = writer.bytes;
    // The offset counts from the start of the writer, which already held 10 bytes, and not from
    // where the creator began.
    EXPECT_EQ(Archive(finished)["a"].GetLocalHeaderOffset(), 10U);

    EXPECT_FALSE(creator->AddEntry(&entry));
    EXPECT_FALSE(creator->AddFolder(folder.get(), nullptr, 0, 0));
    EXPECT_FALSE(creator->Finish());
    EXPECT_EQ(writer.bytes, finished);
}

TEST_F(Creator, AFolderKeepsEmptyFilesAndDropsDirectories) {
    Archive archive(RawArchive({{},
                                {"empty", ""},
                                {"deflated", "", kDeflate},
                                {.name = "d", .stored = "", .attributes = 0x10},
                                {"unmarked/", ""},
                                {"dropped"}}));
    archive["dropped"].SetData(nullptr, 0);
    (*archive).Add("never set", Factory().CreateZipEntry());
    (*archive).Add("nameless", NewEntry("", "1").release());
    (*archive).SetUserValue(1);

    // The entry without a name is saved under its key in the folder. A closing slash is enough to
    // make unmarked/ a directory, and entries without data are left out without an error.
    const Files expected = {{"a", "data"}, {"empty", ""}, {"deflated", ""}, {"nameless", "1"}};
    EXPECT_EQ(FilesIn(Saved(*archive)), expected);
    EXPECT_EQ(FilesIn(Saved(*archive, &archive.reader)), expected);
    EXPECT_EQ(Archive(Saved(*archive))["deflated"].GetMethod(), kStore);
}

TEST_F(Creator, AFolderWithLostDataIsNotSaved) {
    // The local header, the name and four bytes of data take 30 + 1 + 4 = 35 bytes, and the packed
    // size lies 20 into the central header. A size of 200 reaches past the end.
    const Bytes pastTheEnd = Patched(RawArchive({{.flags = 8}}), 35 + 20, {200});
    const Archive archive(pastTheEnd);
    EXPECT_FALSE(ContentOf(archive["a"]));
    EXPECT_FALSE(creator->AddFolder(archive.Root(), nullptr, 0, 0));

    FakeReader unreadable(ToBytes("2"));
    unreadable.reads.FailFrom();
    // The data are compressed at once, so the failing read happens here, and the folder must
    // remember it until it is saved.
    Put(*folder, NewEntry("a", "1")).SetData(&unreadable, 0);
    EXPECT_FALSE(creator->AddFolder(folder.get(), nullptr, 0, 0));
}

TEST_F(Creator, ACountThatWrapsTwiceIsReadBack) {
    for (const int count : {65536, 131077}) {
        FakeWriter out;
        const CreatorPtr many(Factory().CreateZipCreator(&out));
        const EntryPtr entry = NewEntry("", "");
        for (int i = 0; i < count; ++i) {
            // One entry serves for all names, so the creator has to take what it needs for the
            // central directory at each AddEntry and not at Finish.
            entry->SetName(std::to_string(i).c_str());
            ASSERT_TRUE(many->AddEntry(entry.get()));
        }
        ASSERT_TRUE(many->Finish());
        // The total lies 10 into the end record of 22 bytes, hence 12 before the end. 131077 is
        // stored as 5, being 2 * 65536 + 5, but parsing still finds them all.
        EXPECT_EQ(LeAt(out.bytes, out.bytes.size() - 12, 2), count % 65536U);
        EXPECT_EQ((*Archive(out.bytes)).GetCount(), count);
    }
}

TEST_F(Creator, StopsShortOfFourGibibytes) {
    // Keeps nothing, and lets its position wrap.
    struct Sink : FakeWriter {
        unsigned int GetPosition() override { return position; }
        int WriteBlock(const void*, unsigned int size) override {
            position += size;
            return 1;
        }
        // Leaves 100 bytes below the limit. With 50 stored bytes an entry takes 30 + 1 + 50 = 81
        // and fits, but the central directory and end record need 69 more, so Finish fails. With
        // 100 the entry itself is too long.
        unsigned int position = UINT_MAX - 100;
    };
    for (const std::size_t size : {100, 50}) {
        Sink sink;
        const CreatorPtr nearTheEnd(Factory().CreateZipCreator(&sink));
        EXPECT_EQ(nearTheEnd->AddEntry(NewEntry("a", Prose(size)).get()), size == 50);
        EXPECT_FALSE(nearTheEnd->Finish());
    }
}

TEST_F(Creator, SeesAWriteThatFailsOnlyWhenFlushed) {
    // Writes to this Linux device fail for want of space. A buffered writer accepts one small
    // entry and learns of it at the flush, whose result Save must therefore pass on.
    const WriterPtr full(ICA_StreamWriter::CreateFileStreamWriter("/dev/full"));
    ASSERT_TRUE(full);
    Put(*folder, NewEntry("a", "1"));
    EXPECT_FALSE(Save(*folder, *full));
}

}  // namespace
}  // namespace tessel::test
