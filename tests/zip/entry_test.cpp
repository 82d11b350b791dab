/*
 * Checks how a ZIP entry takes in data, compresses them at once or when written, and gives them
 * back unpacked and compared with their stated size and CRC-32. Small contents are unpacked in
 * memory. Those above 256 MiB go through a file in TMPDIR, which the second fixture points at a
 * folder of its own so that it can count what is left there. Hand-made archives supply entries
 * whose claims disagree with their data.
 */
#include "zip/entry.h"

#include <filesystem>
#include <fstream>

#include <zlib.h>

#include <tessel/string_converter.h>

#include "support/shell.h"
#include "zip_test.h"

namespace tessel::test {
namespace {

using Entries = LibraryTest;

// The sum is read from the concrete class; the cast throws if the entry is of another one.
unsigned int CrcOf(ICA_ZipEntry& entry) {
    return dynamic_cast<CCA_ZipEntry&>(entry).GetCrc();
}

// Gives the packed bytes, since an entry that is not deferred keeps them in its data reader. The
// temporary entry lives until the end of the statement, long enough for the reading.
std::string StoredForm(const std::string& content, int method) {
    return ToString(ReadAll(*NewEntry("a", content, method)->GetDataReader()));
}

TEST_F(Entries, ANewOneHasNoDataAndThreeEqualTimes) {
    const EntryPtr entry(Factory().CreateZipEntry());
    FakeWriter out;
    EXPECT_FALSE(ContentOf(*entry));
    EXPECT_FALSE(entry->WriteData(&out));

    const std::string now = ToString(entry->GetTime(CA_ZipTime_Creation));
    // The text starts with the year, so comparing strings is enough to show that the clock was
    // used and not a zero date.
    EXPECT_GT(now, "2020");
    // The three times have the indexes 0 to 2. Outside them a set is ignored and a get gives
    // zeros.
    for (const int outside : {-1, 3}) {
        entry->SetTime(outside, {1999, 1, 1, 0, 0, 0, 0});
        EXPECT_EQ(ToString(entry->GetTime(outside)), "0000-00-00 00:00:00");
    }
    EXPECT_EQ(ToString(entry->GetTime(CA_ZipTime_Access)), now);
    EXPECT_EQ(ToString(entry->GetTime(CA_ZipTime_Modification)), now);
}

TEST_F(Entries, OnlyOneMakesADirectory) {
    const EntryPtr entry(Factory().CreateZipEntry());
    entry->SetAttributes(0x21);
    entry->SetDirectory(1);
    EXPECT_EQ(entry->IsDirectory(), 1);
    entry->SetDirectory(2);
    // A 2 counts as no directory: it clears the bit 0x10 that the 1 had set and leaves the other
    // attributes as they were.
    EXPECT_EQ(entry->GetAttributes(), 0x21U);
}

TEST_F(Entries, KeepEmptyAndIncompressibleContentWithEveryMethod) {
    for (const int method : {0, 8, 14, 95, 12}) {
        for (const std::string& content :
             {std::string(), ToString(RandomBytes(500)), Prose(50000)}) {
            const EntryPtr entry = NewEntry("a", content, method);
            // The size is that of the content, not of its packed form, also for random bytes that
            // no method can shrink.
            EXPECT_EQ(entry->GetSize(), content.size());
            EXPECT_EQ(ContentOf(*entry), content) << method;
        }
    }
}

TEST_F(Entries, CompressingAtOnceLeavesTheCallersReaderAlone) {
    FakeReader data(ToBytes("hello"));
    data.SetPosition(2);
    for (const int method : {kStore, kDeflate}) {
        const EntryPtr entry(Factory().CreateZipEntry());
        entry->SetMethod(method);
        // The reader stands at 2, yet the sum below is that of all five letters: SetData reads
        // from the start and then puts the position back. The reader is a local object, so the
        // entry must not take it over.
        entry->SetData(&data, 0);
        EXPECT_EQ(data.GetPosition(), 2U);
        EXPECT_EQ(CrcOf(*entry), 0x3610A686U);
        EXPECT_EQ(entry->GetDataReader()->GetSize(), method == kStore ? 5U : 7U);
    }
}

TEST_F(Entries, DeferredDataAreClonedToBeReadAndSummedWhenWritten) {
    unsigned char hello[] = "hello";
    const EntryPtr entry = NewEntry("a", "a reader that has no Clone", kDeflate, true);
    EXPECT_FALSE(ContentOf(*entry));

    entry->SetData(ICA_StreamReader::CreateMemoryStreamReader(hello, 5), 1);
    // Handing the entry its own reader must not delete it before it is used again.
    entry->SetData(entry->GetDataReader(), 1);
    entry->GetDataReader()->SetPosition(3);
    // Each opening makes a clone that starts at 0, whatever the position of the entry's reader.
    EXPECT_EQ(ReaderPtr(entry->OpenDataReader())->GetPosition(), 0U);
    EXPECT_EQ(ContentOf(*entry), "hello");

    FakeWriter out;
    // Deferred data have not been read yet, so there is no sum until WriteData has gone through
    // them.
    EXPECT_EQ(CrcOf(*entry), 0U);
    EXPECT_TRUE(entry->WriteData(&out));
    EXPECT_EQ(CrcOf(*entry), 0x3610A686U);
    EXPECT_EQ(ToString(out.bytes), StoredForm("hello", kDeflate));

    entry->SetData(nullptr, 0);
    EXPECT_EQ(entry->GetDataReader(), nullptr);
    // Removing the data keeps the size found at the last writing.
    EXPECT_EQ(entry->GetSize(), 5U);
}

TEST_F(Entries, TheUnpackedReaderOutlivesTheEntryAndKeepsToItsBounds) {
    // The entry is a temporary and is gone after this line, so the reader has to own the unpacked
    // bytes.
    const ReaderPtr reader(NewEntry("a", "hello", kDeflate)->OpenDataReader());
    char bytes[5];
    EXPECT_EQ(reader->GetBuffer()[4], 'o');
    EXPECT_TRUE(reader->ReadBlock(bytes, 2));
    // 5, the end itself, is a valid position and 6 is not; a refused move leaves the reader where
    // it was.
    EXPECT_FALSE(reader->SetPosition(6));
    EXPECT_EQ(reader->GetPosition(), 2U);
    EXPECT_TRUE(reader->SetPosition(5));
    EXPECT_TRUE(reader->ReadBlock(bytes, 0));
    EXPECT_FALSE(reader->ReadBlock(bytes, 1));
    // From position 5, adding UINT_MAX wraps to 4 in 32 bits. A bounds check that compares the sum
    // with the size would let this through.
    EXPECT_FALSE(reader->ReadBlock(bytes, UINT_MAX));
    EXPECT_EQ(reader->Clone(), nullptr);
}

// Only Deflate takes a size of 0 for an unknown one; no method takes data that end early, or that
// disagree with their CRC-32.
TEST_F(Entries, OpenOnlyWhatAgreesWithTheirSizeAndCrc) {
    constexpr std::uint32_t kRight = 0x3610A686;
    // Differs from the right sum in a single bit.
    constexpr std::uint32_t kWrong = kRight ^ 0x100;
    const struct {
        std::uint16_t method;
        std::uint32_t size;
        std::uint32_t crc;
        std::optional<std::string> content;
    } cases[] = {
        {kStore, 5, kRight, "hello"},   {kStore, 6, kRight, {}},        {kStore, 5, kWrong, {}},
        {kDeflate, 5, kRight, "hello"}, {kDeflate, 0, kRight, "hello"}, {kDeflate, 6, kRight, {}},
        {kDeflate, 4, kRight, {}},      {kDeflate, 5, kWrong, {}},      {kDeflate, 0, kWrong, {}},
        {kLzma, 5, kRight, "hello"},    {kLzma, 4, kRight, {}},         {kLzma, 50, kRight, {}},
        {kLzma, 5, kWrong, {}},         {kLzma2, 5, kRight, "hello"},   {kLzma2, 0, kRight, {}},
        {kLzma2, 6, kRight, {}},        {kLzma2, 5, kWrong, {}},
    };
    for (const auto& [method, size, crc, content] : cases) {
        // The archive states the size and sum of the case instead of the true ones, while the
        // stored bytes are sound throughout.
        const Archive archive(RawArchive(
            {{.stored = StoredForm("hello", method), .method = method, .size = size, .crc = crc}}));
        EXPECT_EQ(ContentOf(archive["a"]), content) << method << " " << size << " " << crc;
    }
}

TEST_F(Entries, AnLzmaHeaderAloneIsAnEmptyFile) {
    // Keeps the 9 bytes of the header. The decoder alone refuses such data, but an entry that
    // states a size of 0 opens as empty.
    const std::string header = StoredForm("", kLzma).substr(0, 9);
    for (const std::uint32_t size : {0, 1}) {
        const Archive archive(
            RawArchive({{.stored = header, .method = kLzma, .size = size, .crc = 0}}));
        EXPECT_EQ(ContentOf(archive["a"]), size == 0 ? std::optional("") : std::nullopt);
    }
}

TEST_F(Entries, AHugeClaimOverFewBytesCostsNoMemory) {
    for (const std::uint16_t method : {kDeflate, kLzma, kLzma2}) {
        const Archive archive(RawArchive({{"a", StoredForm("hello", method), method, 200 << 20}}));
        EXPECT_FALSE(ContentOf(archive["a"]));
    }
    // 200 MiB is below the limit for files, so these are unpacked in memory. The buffer must grow
    // with the bytes that really come out and not be reserved from the stated size.
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

class LargeEntries : public LibraryTest {
protected:
    // The largest size that is handled without a file; one byte more needs one.
    static constexpr unsigned int kLimit = 256 << 20;

    // Opens an entry that states `size`, whatever `stored` really holds.
    static ReaderPtr Open(unsigned int size, ICA_StreamReader* stored, std::uint16_t method) {
        const Archive archive(RawArchive({{"a", "-", method, size}}));
        // The archive is built around a dummy byte and gets its real data here, which leaves the
        // stated size alone and avoids holding hundreds of mebibytes.
        archive["a"].SetDataReader(stored);
        return ReaderPtr(archive["a"].OpenDataReader());
    }

    // That many mebibytes of zeros and then "hello", from one Deflate block that is repeated.
    Bytes DeflatedZeros(int mebibytes) const {
        // A full flush ends on a byte boundary and forgets the earlier data, so the same block can
        // be repeated as often as needed. 256 of them and the word make kLimit + 5 bytes.
        return ToBytes(
            folder.Run(kPython +
                       " -c 'import sys, zlib; z = zlib.compressobj(wbits=-15); "
                       "block = z.compress(bytes(1 << 20)) + z.flush(zlib.Z_FULL_FLUSH); "
                       "sys.stdout.buffer.write(block * " +
                       std::to_string(mebibytes) + " + z.compress(b\"hello\") + z.flush())'"));
    }

    // The CRC-32 of that many zeros and then `tail`.
    static std::uint32_t CrcOfZeros(std::size_t count, const std::string& tail) {
        const Bytes mebibyte(1 << 20);
        uLong crc = 0;
        // One buffer is summed again and again. For kLimit + 1 the loop runs 256 times and leaves
        // 1 byte; a count of 0 skips it and leaves the sum at 0.
        for (; count > mebibyte.size(); count -= mebibyte.size())
            crc = crc32_z(crc, mebibyte.data(), mebibyte.size());
        crc = crc32_z(crc, mebibyte.data(), count);
        return static_cast<std::uint32_t>(
            crc32_z(crc, reinterpret_cast<const Bytef*>(tail.data()), tail.size()));
    }

    // Has to be declared before the variable that takes its path.
    const TempDir folder;
    const ScopedEnvironment temporary{"TMPDIR", folder.Path().c_str()};
};

TEST_F(LargeEntries, GoThroughAPrivateFileThatStays) {
    EXPECT_TRUE(Open(kLimit, new ZeroReader(1), kStore)->GetFileName().IsEmpty());

    ReaderPtr reader = Open(kLimit + 5, new FakeReader(DeflatedZeros(256)), kDeflate);
    ASSERT_TRUE(reader);
    Bytes tail(6);
    EXPECT_EQ(reader->GetSize(), kLimit + 5);
    // Six bytes from the last zero on show that the seam between the repeated blocks and the final
    // word is in the right place.
    EXPECT_TRUE(ReadAt(*reader, kLimit - 1, tail));
    EXPECT_EQ(tail, Bytes{0} + ToBytes("hello"));
    // 256 MiB have been unpacked by now, so they cannot have been gathered in memory.
    EXPECT_LT(memory.PeakBytes(), 1U << 20);

    // The path is copied first because the reader is then destroyed, to show that the file
    // outlives it. Mode 600 lets the owner alone read and write it.
    const std::string path(CCA_StringConverter::unicode_to_local(reader->GetFileName()));
    reader.reset();
    EXPECT_THAT(path, testing::StartsWith(folder.Path()));
    EXPECT_EQ(folder.Run("stat -c %a " + path), "600\n");
}

TEST_F(LargeEntries, OfAnotherSizeThanStatedAreRefusedAndLeaveNoFile) {
    EXPECT_FALSE(Open(kLimit + 1, new ZeroReader(100), kStore));

    // Writing stops at the stated size, so the rest is never read.
    struct Watched : ZeroReader {
        using ZeroReader::ZeroReader;
        int ReadBlock(void* buffer, unsigned int size) override {
            // Allows for reading up to a mebibyte ahead of the stated size.
            EXPECT_LT(GetPosition(), kLimit + (1 << 20));
            // Fails after the first broken expectation, or the test would go on to read nearly 4
            // GiB.
            return ZeroReader::ReadBlock(buffer, size) && !testing::Test::HasFailure();
        }
    };
    EXPECT_FALSE(Open(kLimit + 1, new Watched(UINT_MAX), kStore));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(LargeEntries, ThatDisagreeWithTheirCrcAreRefusedAndLeaveNoFile) {
    const auto fileCount = [&] {
        return std::distance(std::filesystem::directory_iterator(folder.Path()), {});
    };
    // Stored, in an archive on disk whose data are a hole.
    const std::string path = folder / "stored.zip";
    // Nothing is passed as stored data, so the packed sizes would be 0; they are patched in below,
    // at 18 in the local header and 20 in the central one.
    const RawEntry entry{.stored = "", .size = kLimit + 1, .crc = CrcOfZeros(kLimit + 1, "") ^ 1};
    const Bytes local = Patched(RawLocal(entry), 18, Le(kLimit + 1, 4));
    const Bytes central = Patched(RawCentral(entry, 0), 20, Le(kLimit + 1, 4));
    const Bytes end = central + RawEnd(1, central.size(), local.size() + kLimit + 1);
    // Seeking past the end leaves a gap that reads as zeros, which is what the sum was made for.
    // The stream is a temporary, so the file is complete and closed before it is opened for
    // reading.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(local.data()), std::ssize(local))
        .seekp(std::ssize(local) + kLimit + 1)
        .write(reinterpret_cast<const char*>(end.data()), std::ssize(end));
    const ReaderPtr file(ICA_StreamReader::CreateFileStreamReader(path.c_str()));
    const std::unique_ptr<ICA_ZipParser> parser(Factory().CreateZipParser());
    ASSERT_EQ(parser->Parse(file.get()), 0);
    EXPECT_FALSE(ReaderPtr(parser->GetRoot()->Find("a")->OpenDataReader()));
    // The one file is the archive itself.
    EXPECT_EQ(fileCount(), 1);

    const std::string packed = ToString(DeflatedZeros(256));
    const std::uint32_t crc = CrcOfZeros(kLimit, "hello");
    // The wrong sum has to come first: the right one leaves its file behind, which would raise the
    // count for both.
    for (const std::uint32_t stated : {crc ^ 1, crc}) {
        const Archive archive(RawArchive(
            {{.stored = packed, .method = kDeflate, .size = kLimit + 5, .crc = stated}}));
        EXPECT_EQ(ReaderPtr(archive["a"].OpenDataReader()) != nullptr, stated == crc);
        EXPECT_EQ(fileCount(), stated == crc ? 2 : 1);
    }
}

TEST_F(LargeEntries, SayWhenTheirFileCannotBeMade) {
    const ScopedEnvironment missing("TMPDIR", (folder / "missing").c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The reader holds exactly the stated size, so the missing folder is the one reason left for
    // failing.
    EXPECT_FALSE(Open(kLimit + 1, new ZeroReader(kLimit + 1), kStore));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::MatchesRegex("Create temp file\\(.*/missing/.*\\) failed!\n"));
}

}  // namespace
}  // namespace tessel::test
