/*
 * Feeds the parser archives that are built byte by byte and checks which it opens, which it
 * refuses and what it reads from them. Most start from kSmall, in which Patched overwrites single
 * fields at known offsets. FilesIn and FilesOf turn what was parsed into a map of names to
 * contents, while a refused archive has a null root. The last tests bound the work that a hostile
 * archive can cause through many end records, shared data or colliding names.
 */
#include "zip_test.h"

namespace tessel::test {
namespace {

using Parser = LibraryTest;
using namespace std::string_literals;

// One entry: its local header is at 0, its central record at 35 and the end record at 82.
const Bytes kSmall = RawArchive({{}});
const Files kSmallFiles = {{"a", "data"}};
constexpr std::size_t kCentral = 35;
constexpr std::size_t kEnd = 82;

Bytes WithoutLast(Bytes bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

Bytes Field(std::uint16_t id, const Bytes& data) {
    return Le(id, 2) + Le(data.size(), 2) + data;
}

// An archive whose end record is last gets a comment of `size` bytes.
Bytes WithComment(const Bytes& archive, std::size_t size) {
    // The comment's length is the last field of the end record. It has two bytes, so `size` can be
    // 65535 at most.
    return Patched(archive, archive.size() - 2, Le(size, 2)) + Bytes(size, 'c');
}

// kSmall with both sizes and the offset in a ZIP64 field.
Bytes WithZip64Field(const Bytes& values) {
    // The unrelated field 9 comes first, so the parser has to step over it to find field 1. The
    // values are meant to be the size, the compressed size and the offset, 8 bytes each.
    const Bytes archive = RawArchive({{.centralExtra = Field(9, {1, 2, 3}) + Field(1, values)}});
    const Bytes saturated(4, 0xFF);
    return Patched(Patched(archive, kCentral + 20, saturated + saturated), kCentral + 42,
                   saturated);
}

TEST_F(Parser, OpensAnEmptyArchiveAsAnEmptyRoot) {
    const Bytes end = RawEnd(0, 0, 0);
    const std::pair<const char*, Bytes> cases[] = {
        {"alone", end},
        {"after a prefix", Bytes(100, 'x') + end},
        {"with a comment", WithComment(end, 5)},
        {"with a comment, after a prefix", Bytes(100, 'x') + WithComment(end, 5)},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(FilesIn(bytes), Files()) << what;
}

TEST_F(Parser, OpensEverySoundLayout) {
    // In the two-block case the prefix has 4012 bytes, so the end record's signature starts at
    // 4094 and is cut in half at 4096. With the long ZIP64 comment, locator and end record add 42
    // bytes, which puts the locator exactly 65535 bytes before the end. In the archive that fails
    // halfway, byte 35 starts the local header of "c": "b" has been read by then and must be
    // dropped again.
    const std::pair<const char*, Bytes> cases[] = {
        {"plain", kSmall},
        {"prefix", Bytes(100, 'x') + kSmall},
        {"long comment", kSmall + Bytes(70000, 'x')},
        {"no comment length", WithoutLast(kSmall, 2)},
        {"signature across two blocks", Bytes(4096 - kEnd - 2, 'x') + kSmall},
        {"false end records after it", kSmall + RawEnd(1, 47, 35) + RawEnd(1, 1 << 30, 0)},
        {"data descriptor", Patched(Patched(kSmall, 6, {8}), 14, Bytes(12))},
        {"saturated local sizes", Patched(kSmall, 18, Bytes(8, 0xFF))},
        {"ZIP64 field", WithZip64Field(Le(4, 8) + Le(4, 8) + Le(0, 8))},
        {"ZIP64", RawZip64Archive({{}})},
        {"ZIP64 with a prefix", Bytes(100, 'x') + RawZip64Archive({{}})},
        {"ZIP64 with a long comment", RawZip64Archive({{}}) + Bytes(65535 - 42, 'x')},
        {"ZIP64 behind the longest comment", WithComment(RawZip64Archive({{}}), 65535)},
        {"ZIP64 behind more than 64 KiB", RawZip64Archive({{}}) + Bytes(70000, 'x')},
        {"a locator that leads nowhere",
         kSmall + ToBytes("PK\6\7") + Le(0, 4) + Le(1, 8) + Le(1, 4)},
        {"ZIP64 and then classic", RawZip64Archive({{"old"}}) + kSmall},
        {"classic and then ZIP64", RawArchive({{"old"}}) + RawZip64Archive({{}})},
        {"a later directory that fails halfway",
         kSmall + Patched(RawArchive({{"b"}, {"c"}}), 35, {'X'})},
        {"a name twice", RawArchive({{"a", "first"}, {}})},
        {"names that come to nothing", RawArchive({{"/"}, {"b/.."}, {""}, {"../a\0b"s}})},
    };
    // All cases give the same single file: the last of two equal names wins, names that sanitize
    // to nothing are skipped, and a NUL ends a name.
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(FilesIn(bytes), kSmallFiles) << what;
}

TEST_F(Parser, LeavesTheCrcToBeCheckedWhenTheDataAreRead) {
    // Both records get the same wrong value. A difference between them would already make the
    // parser refuse the archive, as the "local CRC" case below shows.
    const Archive archive(Patched(Patched(kSmall, 14, {0}), kCentral + 16, {0}));
    EXPECT_EQ((*archive).GetCount(), 1);
    EXPECT_FALSE(ContentOf(archive["a"]));
}

TEST_F(Parser, RefusesDamage) {
    // A parser that kept just the low 32 bits would see the right values, 4 or 0, and open the
    // archive.
    const std::uint64_t beyond = std::uint64_t{1} << 32;
    // A directory at 36 with its 47 bytes would end at 83, one byte into the end record at 82. In
    // the ZIP64 end record the directory's offset is at 48, so a 1 at 52 adds 2 to the power of 32
    // to it.
    const std::pair<const char*, Bytes> cases[] = {
        {"nothing", {}},
        {"cut end record", WithoutLast(kSmall, 3)},
        {"second disk", Patched(kSmall, kEnd + 4, {1})},
        {"unequal counts", Patched(kSmall, kEnd + 10, {2})},
        {"too high a count", Patched(kSmall, kEnd + 8, {2, 0, 2, 0})},
        {"directory past its end record", Patched(kSmall, kEnd + 16, {36})},
        {"central signature", Patched(kSmall, kCentral, {'X'})},
        {"local header outside", Patched(kSmall, kCentral + 42, Le(0xFFFFFFF0, 4))},
        {"local signature", Patched(kSmall, 0, {'X'})},
        {"local method", Patched(kSmall, 8, {8})},
        {"local CRC", Patched(kSmall, 14, {0})},
        {"local compressed size", Patched(kSmall, 18, {3})},
        {"local size", Patched(kSmall, 22, {3})},
        {"local name length", Patched(kSmall, 26, {2})},
        {"unknown method", RawArchive({{.method = 12}})},
        {"size beyond 32 bits", WithZip64Field(Le(beyond + 4, 8) + Le(4, 8) + Le(0, 8))},
        {"offset beyond 32 bits", WithZip64Field(Le(4, 8) + Le(4, 8) + Le(beyond, 8))},
        {"short ZIP64 field", WithZip64Field(Le(4, 8) + Le(4, 8))},
        {"directory beyond 32 bits", Patched(RawZip64Archive({{}}), kEnd + 52, {1})},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(Archive(bytes).Root(), nullptr) << what;
}

TEST_F(Parser, AnArchiveInsideAnotherDoesNotWin) {
    for (const Bytes& inner : {kSmall, RawZip64Archive({{}})}) {
        // The inner archive is stored as it is, so a search for end records comes across its
        // signatures too.
        const RawEntry entry{"inner.zip", ToString(inner)};
        for (const Bytes& outer : {RawArchive({entry}), RawZip64Archive({entry})})
            EXPECT_EQ(FilesIn(outer), (Files{{entry.name, entry.stored}}));
    }
}

TEST_F(Parser, HoldsOneArchiveAtATime) {
    Archive archive(kSmall);
    FakeReader other(Bytes(9) + RawArchive({{"b"}, {"c", "more"}}));
    ASSERT_EQ(archive.parser->Parse(&other), 0);
    EXPECT_EQ(FilesOf(*archive), (Files{{"b", "data"}, {"c", "more"}}));
    // Offsets count from the start of the archive and not of the stream: "b" takes 35 bytes,
    // though "c" is at 44 behind the prefix of 9.
    EXPECT_EQ(archive["c"].GetLocalHeaderOffset(), 35U);

    archive.parser->Close();
    EXPECT_EQ(archive.Root(), nullptr);
    EXPECT_EQ(archive.parser->Parse(nullptr), -1);
}

TEST_F(Parser, MapsAttributesByHost) {
    // Host 3 is Unix, with the file mode in the upper 16 bits: 0x41ED is a directory and gives
    // 0x10 plus 0x20, and 0x8124 has no write permission and gives 0x21. Its low byte is ignored,
    // as 0x17 shows. For the other hosts the low byte counts, cut down to 0x37.
    const struct {
        std::uint8_t host;
        std::uint32_t external;
        unsigned int attributes;
    } cases[] = {{3, 0x41ED0000, 0x30}, {3, 0x81240000, 0x21}, {3, 0x81A40017, 0x20},
                 {0, 0x21, 0x21},       {7, 0x10, 0x10},       {11, 0xFFFFFFFF, 0x37},
                 {14, 0x06, 0x06}};
    for (const auto& [host, external, attributes] : cases) {
        const Archive archive(RawArchive({{.host = host, .attributes = external}}));
        EXPECT_EQ(archive["a"].GetAttributes(), attributes);
        EXPECT_EQ(ContentOf(archive["a"]).has_value(), !(attributes & CA_ZipAttribute_Directory));
    }
}

TEST_F(Parser, TakesExtendedTimesFromTheLocalHeader) {
    const std::string dos = "2025-03-15 13:45:30";
    const auto stamp = [](const Bytes& data) { return Field(0x5455, data); };
    // The field holds a byte of flags and then the times of modification (1), access (2) and
    // creation (4), while GetTime numbers them 2, 0 and 1. They are signed, so UINT32_MAX is one
    // second before 1970. The last field promises three times but has room for one, and the others
    // fall back on the DOS time.
    const struct {
        Bytes extra;
        std::vector<std::string> times;
    } cases[] = {
        {{}, {dos, dos, dos}},
        {Field(9, {1}) + stamp(Bytes{1} + Le(0, 4)), {dos, dos, "1970-01-01 00:00:00"}},
        {stamp(Bytes{4} + Le(951827696, 4)), {dos, "2000-02-29 12:34:56", dos}},
        {stamp(Bytes{7} + Le(UINT32_MAX, 4) + Le(INT32_MAX, 4) + Le(0x80000000, 4)),
         {"2038-01-19 03:14:07", "1901-12-13 20:45:52", "1969-12-31 23:59:59"}},
        {stamp(Bytes{7} + Le(1, 6)) + Field(9, Bytes(8)), {dos, dos, "1970-01-01 00:00:01"}},
    };
    for (const auto& [extra, times] : cases) {
        // The central record carries other times, which must not be used. Its extra field also
        // differs in length from the local one, so the data are found only by way of the local
        // header.
        const Archive archive(
            RawArchive({{.localExtra = extra, .centralExtra = stamp(Bytes(13, 7))}}));
        for (int which = 0; which < 3; ++which)
            EXPECT_EQ(ToString(archive["a"].GetTime(which)), times[which]);
        EXPECT_EQ(ContentOf(archive["a"]), "data");
    }
}

TEST_F(Parser, KeepsTheBytesOfNamesWhateverTheirFlag) {
    // 0x0800 declares the name to be UTF-8. The second name is not valid UTF-8 and still has to
    // come through unchanged.
    for (const std::uint16_t flags : {0, 0x0800}) {
        for (const char* name : {"文档.xml", "\xCE\xC4.xml"})
            EXPECT_EQ(FilesIn(RawArchive({{.name = name, .flags = flags}})),
                      (Files{{name, "data"}}));
    }
}

TEST_F(Parser, SanitizedNamesCannotClimb) {
    // Both slashes separate, all up to a colon goes, and ".." takes away the part before it, if
    // there is one. In "a/..\\b\\../C:/c" first "a" and then "b" is taken away, "C:" is dropped
    // and "c" remains.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\dir\\..\\x.txt", "x.txt"},
        {"/a/b", "a/b"},
        {"x:y:z", "z"},
        {"a/b/../c", "c"},
        {"a/..\\b\\../C:/c", "c"},
        {"../x", "x"},
        {"a/../../b", "b"},
        {"..\\../C:..//x", "x"},
        {"..", ""},
        {"a/..", ""},
        {"a\\..", ""},
        {"a/..b/c", "a/..b/c"},
        {".../a../b..", ".../a../b.."},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) {
        CCA_String path = name;
        CA_SanitizeZipPath(path);
        EXPECT_EQ(path, expected) << name;
    }
}

TEST_F(Parser, ManyEndRecordsOverOneDirectoryCostFewReads) {
    constexpr std::size_t kCount = 2000;
    const Bytes data = RawLocal({});
    Bytes bytes = data;
    for (std::size_t i = 0; i < kCount; ++i)
        bytes = std::move(bytes) + RawCentral({}, 0);
    // Each promises one record too many.
    for (std::size_t i = 0; i < kCount; ++i) {
        // Made in a statement of its own, because the next one moves from `bytes`, whose size is
        // needed here.
        const Bytes end = RawEnd(kCount + 1, bytes.size() - data.size(), data.size());
        bytes = std::move(bytes) + end;
    }
    const Archive archive(bytes);
    EXPECT_EQ(archive.Root(), nullptr);
    // Walking the directory anew for each end record would mean 2000 times 2000 records. Fewer
    // than one read per end record rules that out.
    EXPECT_LT(archive.reader.reads.Calls(), kCount);
}

TEST_F(Parser, RefusesEntriesThatShareTheirDataManyTimesOver) {
    // The data of each entry are all the entries that follow it.
    const auto nested = [](std::size_t count) {
        Bytes data = ToBytes(Prose(10000));
        Bytes directory;
        // Works from the innermost entry outwards. The names all have four characters, so each
        // header takes 34 bytes and entry i starts at 34 * i.
        for (std::size_t i = count; i-- > 0;) {
            const RawEntry entry{std::to_string(1000 + i), ToString(data)};
            data = RawLocal(entry);
            directory = std::move(directory) + RawCentral(entry, i * (30 + entry.name.size()));
        }
        return data + directory + RawEnd(count, directory.size(), data.size());
    };
    EXPECT_EQ((*Archive(nested(3))).GetCount(), 3);
    // The data take 13400 bytes, but the 100 entries together claim 1168300.
    EXPECT_EQ(Archive(nested(100)).Root(), nullptr);
}

TEST_F(Parser, RefusesNamesThatAreChosenToCollide) {
    // Both pairs hash alike; the second only once it is in lower case.
    for (const auto& [one, other] : {std::pair("Aa", "BB"), std::pair("a~", "B_")}) {
        std::vector<RawEntry> entries(1024, {""});
        // The ten bits of i choose between the two halves of the pair, which gives 1024 different
        // names of 20 characters with one hash.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            for (int bit = 0; bit < 10; ++bit)
                entries[i].name += i >> bit & 1 ? one : other;
        }
        EXPECT_EQ(Archive(RawArchive(entries)).Root(), nullptr) << one;
    }
}

}  // namespace
}  // namespace tessel::test
