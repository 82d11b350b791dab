/*
 * Checks the library against zip, unzip, 7z and Python's zipfile, in both directions. The fixture
 * writes a small tree of files to a temporary folder, from which the other programs make archives
 * that the library reads, saves and updates. What the library writes goes back to them through
 * ExpectAccepted, which tests the archive, extracts it and compares the files. Saved with the
 * archive's reader as its second argument makes an update of that archive; without it, the archive
 * is written anew.
 */
#include <algorithm>
#include <filesystem>

#include "support/shell.h"
#include "zip_test.h"

namespace tessel::test {
namespace {

class OtherPrograms : public LibraryTest {
protected:
    OtherPrograms() {
        folder.Run("mkdir -p in/Doc_0");
        for (const auto& [name, content] : files)
            WriteFile(folder / ("in/" + name), ToBytes(content));
    }

    // Has the archive tested and extracted, and compares what comes out.
    void ExpectAccepted(const Bytes& archive, const Files& expected, bool hasLzma) const {
        WriteFile(folder / "ours.zip", archive);
        // unzip is passed over because its usual builds cannot decompress LZMA.
        if (!hasLzma)
            folder.Run("unzip -t ours.zip");
        // Of an update, 7z sees only the archive that it starts with.
        folder.Run("7z t ours.zip && rm -rf out");
        // For a name without the UTF-8 flag zipfile assumes code page 437, which would garble the
        // Chinese one.
        folder.Run(kPython + " -m zipfile --metadata-encoding utf-8 -e ours.zip out");
        Files extracted;
        for (const auto& file : std::filesystem::recursive_directory_iterator(folder / "out")) {
            // Directories are passed over, so an empty one in the archive makes no difference to
            // the result.
            if (file.is_regular_file())
                extracted[file.path().lexically_relative(folder / "out")] =
                    ToString(ReadFile(file.path()));
        }
        EXPECT_TRUE(extracted == expected);
    }

    // Changes one entry and checks the update.
    void ExpectUpdateAccepted(Archive& archive, bool hasLzma) const {
        Files expected = files;
        // The assignment inside the call keeps the expected content and the new data the same. The
        // 0 in SetData leaves the reader with this function, where Robustness passes 1 along with
        // a reader made by new.
        FakeReader content(ToBytes(expected["OFD.xml"] = "changed"));
        archive["OFD.xml"].SetData(&content, 0);
        archive["OFD.xml"].SetUserValue(1);
        (*archive).SetUserValue(1);
        ExpectAccepted(Saved(*archive, &archive.reader), expected, hasLzma);
    }

    // The programs that the tests start inherit this, so that they take the Chinese file name for
    // UTF-8.
    const ScopedEnvironment locale{"LC_ALL", "C.UTF-8"};
    const TempDir folder;
    // One file that compresses well and is longer than 64 KiB, one that does not compress, a tiny
    // one and an empty one.
    const Files files = {{"OFD.xml", Prose(70000)},
                         {"Doc_0/图片.bin", ToString(RandomBytes(20000))},
                         {"Doc_0/short", "hello"},
                         {"Doc_0/empty", ""}};
};

TEST_F(OtherPrograms, TheirArchivesAreReadSavedAndUpdated) {
    const auto python = [](const std::string& method, const std::string& zip64) {
        return kPython +
               " -c \"import glob, sys, zipfile\n"
               "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_" +
               method +
               ") as z:\n"
               " for name in ['OFD.xml'] + glob.glob('*/*'):\n"
               "  with z.open(name, 'w', force_zip64=" +
               zip64 +
               ") as f:\n"
               "   f.write(open(name, 'rb').read())\"";
    };
    // The commands cover stored data, forced ZIP64 records, a prefix before the archive, and LZMA
    // with and without its end marker. A pipe into cat cannot be rewound, so there the writer has
    // to put sizes and CRC-32 in a data descriptor behind the data.
    const struct {
        std::string command;
        bool hasLzma;
    } cases[] = {
        {"zip -qr0 ../t.zip .", false},
        {"zip -qr -fz ../t.zip .", false},
        {"(echo prefix; zip -qr - . | cat) > ../t.zip", false},
        {"7z a -tzip ../t.zip .", false},
        {"7z a -tzip -mm=LZMA ../t.zip .", true},
        {"7z a -tzip -mm=LZMA:eos=off ../t.zip .", true},
        {python("DEFLATED", "True") + " | cat > ../t.zip", false},
        {python("LZMA", "False") + " > ../t.zip", true},
    };
    for (const auto& [command, hasLzma] : cases) {
        SCOPED_TRACE(command);
        // Both zip and 7z add to an archive that exists, so that of the previous case has to go
        // first.
        folder.Run("rm -f t.zip && cd in && " + command);
        Archive archive(ReadFile(folder / "t.zip"));
        (*archive).Remove("Doc_0/");
        // zip and 7z also store an entry for the directory itself, which the map of files lacks.
        // Python's archives have none, and there the removal does nothing.
        EXPECT_TRUE(FilesOf(*archive) == files);
        ExpectAccepted(Saved(*archive), files, hasLzma);
        ExpectUpdateAccepted(archive, hasLzma);
    }
}

TEST_F(OtherPrograms, AgreeWhichEntriesAreDamaged) {
    folder.Run("cd in && zip -qr ../t.zip .");
    const Bytes sound = ReadFile(folder / "t.zip");
    const Archive parsed(sound);
    // A wrong CRC-32 in both records of an entry that is deflated and of one that is stored.
    for (const std::string name : {"OFD.xml", "Doc_0/short"}) {
        SCOPED_TRACE(name);
        Bytes damaged = sound;
        const std::size_t local = parsed[name].GetLocalHeaderOffset();
        const Bytes signature = ToBytes("PK\1\2");
        auto central = damaged.begin();
        // Looks for the central record by its signature and then by the name, which starts 46
        // bytes into it. Starting one byte past the last hit keeps the search from finding the
        // same record again.
        do {
            central = std::search(central + 1, damaged.end(), signature.begin(), signature.end());
            ASSERT_NE(central, damaged.end());
        } while (std::string(central + 46, central + 46 + name.size()) != name);
        // The CRC-32 is at 14 in the local header and at 16 in the central record. Both get the
        // same change, because the parser refuses a whole archive whose two records disagree.
        damaged[local + 14] ^= 1;
        central[16] ^= 1;
        WriteFile(folder / "damaged.zip", damaged);
        EXPECT_THAT(folder.Try("unzip -t damaged.zip").output, testing::HasSubstr("bad CRC"));
        EXPECT_THAT(folder.Try("7z t damaged.zip").output, testing::HasSubstr("Errors: 1"));

        Archive archive(damaged);
        EXPECT_FALSE(ContentOf(archive[name]));
        (*archive).Remove(name.c_str());
        (*archive).Remove("Doc_0/");
        // The damage must cost no more than the one entry: the others still have to be read.
        Files others = files;
        others.erase(name);
        EXPECT_TRUE(FilesOf(*archive) == others);
    }
}

TEST_F(OtherPrograms, TheirPasswordsOpenWhatWasCopied) {
    // One checks a password against the entry's time, the other against its CRC-32.
    for (const std::string command : {"zip -qr -P word", "7z a -tzip -pword"}) {
        SCOPED_TRACE(command);
        folder.Run("rm -f t.zip && cd in && " + command + " ../t.zip .");
        Archive archive(ReadFile(folder / "t.zip"));
        // The new name and time are set without the password, so the encrypted data must be
        // carried over in a way that still lets the password be checked.
        archive["OFD.xml"].SetName("renamed");
        archive["Doc_0/short"].SetTime(CA_ZipTime_Creation, {2001, 2, 3, 23, 59, 0, 0});
        FakeReader plain(ToBytes("plain"));
        // Puts an entry that is not encrypted among those that are.
        archive["Doc_0/empty"].SetData(&plain, 0);
        (*archive).SetUserValue(1);

        for (const Bytes& saved : {Saved(*archive), Saved(*archive, &archive.reader)}) {
            WriteFile(folder / "ours.zip", saved);
            folder.Run("unzip -t -P word ours.zip && 7z t -pword ours.zip");
            EXPECT_EQ(folder.Run(kPython + " -c \"import zipfile; z = zipfile.ZipFile('ours.zip'); "
                                           "print(z.read('Doc_0/short', b'word').decode())\""),
                      "hello\n");
        }
    }
}

TEST_F(OtherPrograms, AcceptOursFreshAndUpdated) {
    for (const int method : {kStore, kDeflate, kLzma}) {
        SCOPED_TRACE(method);
        const FolderPtr fresh(Factory().CreateZip());
        for (const auto& [name, content] : files)
            Put(*fresh, NewEntry(name, content, method, true));
        Archive archive(Saved(*fresh));
        ExpectAccepted(archive.reader.bytes, files, method == kLzma);
        ExpectUpdateAccepted(archive, method == kLzma);
    }
}

TEST_F(OtherPrograms, AcceptAnUpdateThatMendsUnsafeNames) {
    const Files mended = {{"x", "1"}, {"abs/p", "2"}, {"x.txt", "3"}, {"kept", "4"}};
    // The names must come out mended whether or not the root is marked as changed, so both runs
    // expect the same files.
    for (const int changed : {0, 1}) {
        Archive archive(RawArchive(
            {{"../x", "1"}, {"/abs/p", "2"}, {"C:\\dir\\..\\x.txt", "3"}, {"kept", "4"}}));
        (*archive).SetUserValue(changed);
        ExpectAccepted(Saved(*archive, &archive.reader), mended, false);
    }
}

TEST_F(OtherPrograms, AcceptACopyWithAnEntryAdded) {
    folder.Run("cd in && zip -qr ../t.zip .");
    Archive archive(ReadFile(folder / "t.zip"));
    const EntryPtr added = NewEntry("Doc_0/Signs/Sign_0/Signature.xml", "signed", kDeflate);
    Files expected = files;
    expected["Doc_0/Signs/Sign_0/Signature.xml"] = "signed";
    ExpectAccepted(CopiedAndAdded(archive, *added), expected, false);
}

TEST_F(OtherPrograms, AcceptDirectoriesAndDataWhoseMethodWasChanged) {
    folder.Run("cd in && zip -qr ../t.zip .");
    Archive archive(ReadFile(folder / "t.zip"));
    ICA_Zip& root = *archive;
    root.Remove("Doc_0/");
    // This must not relabel the data that are copied: unzip still has to accept the result, hence
    // the false for LZMA below.
    for (const auto& [name, content] : files)
        archive[name].SetMethod(kLzma);
    // An empty directory does not show in the comparison, but unzip, 7z and Python all have to
    // cope with it.
    ICA_ZipEntry& directory = Put(root, NewEntry("Doc_1/", "", kDeflate));
    directory.SetDirectory(1);
    Put(root, NewEntry("stored", "then deflated", kStore)).SetMethod(kDeflate);
    Files expected = files;
    expected["stored"] = "then deflated";

    ExpectAccepted(Saved(root), expected, false);
    root.SetUserValue(1);
    directory.SetUserValue(1);
    ExpectAccepted(Saved(root, &archive.reader), expected, false);
}

TEST_F(OtherPrograms, AcceptWhatIsAddedToAnEmptyArchive) {
    folder.Run(kPython +
               " -c \"import zipfile\nwith zipfile.ZipFile('t.zip', 'w') as z: z.comment = b'c'\"");
    const Bytes empty = ReadFile(folder / "t.zip");
    // With the prefix, the offset in the end record no longer matches the position in the file.
    for (const Bytes& source : {empty, ToBytes("prefix") + empty}) {
        Archive archive(source);
        ASSERT_EQ((*archive).GetCount(), 0);
        Put(*archive, NewEntry("OFD.xml", "added", kDeflate));
        ExpectAccepted(Saved(*archive), {{"OFD.xml", "added"}}, false);
        (*archive).SetUserValue(1);
        ExpectAccepted(Saved(*archive, &archive.reader), {{"OFD.xml", "added"}}, false);
    }
}

}  // namespace
}  // namespace tessel::test
