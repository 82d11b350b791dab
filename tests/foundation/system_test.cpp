/*
 * Exercises the system layer against the real platform: file wrappers, copying and saving,
 * temporary names, UUIDs, dates, Base64 and a few small helpers. The System fixture gives its
 * tests a temporary directory, and shell commands run there serve as an independent judge of
 * names, permissions, times and encodings. Tests that change limits or need another process use
 * death tests, whose statement runs in a child, with the exit code as the answer.
 */
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <set>

#include <sys/resource.h>

#include <tessel/string_converter.h>
#include <tessel/system.h>

#include "foundation/stream_util.h"
#include "support/library_test.h"
#include "support/shell.h"

namespace tessel::test {
namespace {

using testing::MatchesRegex;

class System : public LibraryTest {
protected:
    // Takes names relative to the temporary directory and returns CA_CopyFile's number, where 0
    // means failure.
    int Copy(const std::string& source, const std::string& target) const {
        return CA_CopyFile((dir / source).c_str(), (dir / target).c_str());
    }

    TempDir dir;
};

// Passes the length explicitly, so that decoded Base64 data with zero bytes isn't cut short.
std::string ToString(const CCA_String& text) {
    return {text, static_cast<std::size_t>(text.GetLength())};
}

TEST_F(System, FileWrappersWriteSeekAndRead) {
    const std::string path = dir / "文件";
    void* file = CASYS_wfopen(CCA_StringConverter::local_to_unicode(path.c_str()), u"wb");
    // The return value counts items, not bytes: six bytes are three items of 2.
    EXPECT_EQ(CASYS_fwrite("abcdef", 2, 3, file), 3U);
    // The file is still open, and without this the bytes could still be in the stream's buffer
    // when ReadFile looks.
    CASYS_fflush(file);
    EXPECT_EQ(ReadFile(path), ToBytes("abcdef"));
    CASYS_fclose(file);

    file = CASYS_fopen(path.c_str(), "rb");
    // The offset arrives unsigned but must act as -2. From the end of six bytes that leads to 4,
    // and the next step back leads to 3.
    EXPECT_EQ(CASYS_fseek(file, -2U, CA_FSeekOrigin_End), 0);
    EXPECT_EQ(CASYS_fseek(file, -1U, CA_FSeekOrigin_Current), 0);
    EXPECT_EQ(CASYS_ftell(file), 3U);
    char text[9] = {};
    // Eight bytes are asked for and three are left. The zeroed array supplies the terminator for
    // the comparison below.
    EXPECT_EQ(CASYS_fread(text, 1, 8, file), 3U);
    EXPECT_STREQ(text, "def");
    CASYS_fclose(file);
}

TEST_F(System, ReadStreamCopiesARangeAndKeepsThePosition) {
    FakeReader reader(ToBytes("abcdef"));
    // A position other than 0 shows whether the reader is put back where it was or merely rewound.
    reader.SetPosition(1);
    // The returned block passes to the caller, and the Buffer takes it over.
    const auto block = Buffer<std::uint8_t>::Adopt(CA_ReadStream(&reader, 4, 2), 2);
    EXPECT_EQ(Bytes(block.begin(), block.end()), ToBytes("ef"));
    // Offset 4 with size 3 passes the end at 6. With UINT_MAX - 2 the sum wraps around to 1, so a
    // plain comparison of the sum with the end would let it through.
    EXPECT_FALSE(CA_ReadStream(&reader, 4, 3) || CA_ReadStream(&reader, 4, 0) ||
                 CA_ReadStream(&reader, 4, UINT_MAX - 2) || CA_ReadStream(nullptr, 0, 1));
    reader.reads.FailOnce();
    EXPECT_EQ(CA_ReadStream(&reader, 4, 2), nullptr);
    // The position must be restored after the failed read as well.
    EXPECT_EQ(reader.GetPosition(), 1U);
}

TEST_F(System, CopyingAndSavingNeverLoseTheTarget) {
    const Bytes content = RandomBytes(200'000);
    const std::string path = dir / "file";
    WriteFile(path, content);
    // A hard link is the same file under another name, so comparing the paths isn't enough to
    // notice it.
    dir.Run("ln file link");

    EXPECT_FALSE(Copy("missing", "file") || Copy("file", "file") || Copy("link", "file"));
    FakeReader broken(ToBytes("new"));
    broken.reads.FailFrom();
    FakeReader empty({});
    EXPECT_FALSE(CA_SaveFile(&broken, path.c_str()) || CA_SaveFile(&empty, path.c_str()) ||
                 CA_SaveFile(nullptr, path.c_str()));
    const ReaderPtr own(ICA_StreamReader::CreateFileStreamReader(path.c_str()));
    // The reader is open on the very file being saved, so its content must not be truncated before
    // it has been read.
    EXPECT_TRUE(CA_SaveFile(own.get(), path.c_str()));

    SweepAllocationFailures([&] { return Copy("file", "copy") != 0; });
    // The copy can only match if "file" also came through the attempts above unharmed.
    EXPECT_EQ(ReadFile(dir / "copy"), content);
}

TEST_F(System, CopyingAndSavingReportAWriteThatFailsOnClosing) {
    WriteFile(dir / "file", ToBytes("small"));
    FakeReader reader(ToBytes("small"));
    // /dev/full can be opened, but writing to it fails for lack of space. So little content can
    // wait in a buffer until the file is closed, and the error shows only then.
    EXPECT_FALSE(CA_CopyFile((dir / "file").c_str(), "/dev/full"));
    EXPECT_FALSE(CA_SaveFile(&reader, "/dev/full"));
}

TEST_F(System, CopyingAndSavingThatFailHalfwayLeaveTheTargetAsItWas) {
    const Bytes old = ToBytes("old content");
    WriteFile(dir / "source", RandomBytes(200'000));
    WriteFile(dir / "target", old);
    const std::string source = dir / "source";
    const std::string target = dir / "target";
    const auto failHalfway = [&] {
        // The limit is half the size of the source, so writing breaks off partway.
        const rlimit limit = {.rlim_cur = 100'000, .rlim_max = 100'000};
        // By default this signal ends the process. Ignored, it lets the write return an error
        // instead.
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        const ReaderPtr reader(ICA_StreamReader::CreateFileStreamReader(source.c_str()));
        return CA_CopyFile(source.c_str(), target.c_str()) == 0 &&
               CA_SaveFile(reader.get(), target.c_str()) == 0;
    };
    // In this style the statement runs in a fork, whose file size limit stays its own.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Exit code 1 means that both calls reported failure. _Exit ends the child without running
    // exit handlers or static destructors.
    EXPECT_EXIT(std::_Exit(failHalfway()), testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadFile(target), old);
    // The listing shows that no partly written file is left beside the two.
    EXPECT_EQ(dir.Run("ls"), "source\ntarget\n");
}

TEST_F(System, ACopyTakesTheTargetsPermissionsAndFollowsItsLink) {
    const Bytes content = ToBytes("new content");
    WriteFile(dir / "source", content);
    WriteFile(dir / "target", ToBytes("old"));
    // "fresh" shows which permissions a new file gets under the current umask, for comparison with
    // "new".
    dir.Run("chmod 640 target && ln -s target alias && touch fresh");
    EXPECT_TRUE(Copy("source", "alias"));
    EXPECT_TRUE(Copy("source", "new"));
    EXPECT_EQ(ReadFile(dir / "target"), content);
    // The alias must still be a link and the target keep mode 640, so the copy may neither replace
    // the link nor reset the mode.
    EXPECT_EQ(dir.Run("stat -c '%n %a %F' alias target && ls"),
              "alias 777 symbolic link\ntarget 640 regular file\nalias\nfresh\nnew\nsource\n"
              "target\n");
    EXPECT_EQ(dir.Run("stat -c %a new"), dir.Run("stat -c %a fresh"));
}

TEST_F(System, PathsReachTheSystemAsTheirBytes) {
    const Bytes content = ToBytes("content");
    // Neither name is valid UTF-8, so a path that was converted to UTF-16 on its way would come
    // out changed.
    const std::string latin = dir / "caf\xe9";
    const std::string broken = dir / "\xff\xfe\x80";
    const WriterPtr writer(ICA_StreamWriter::CreateFileStreamWriter(latin.c_str()));
    EXPECT_TRUE(Write(*writer, content));
    // The writer stays open during the copy, so its content must reach the file first.
    writer->Flush();
    EXPECT_TRUE(CA_CopyFile(latin.c_str(), broken.c_str()));
    const ReaderPtr reader(ICA_StreamReader::CreateFileStreamReader(broken.c_str()));
    const ReaderPtr clone(reader ? reader->Clone() : nullptr);
    ASSERT_TRUE(clone);
    EXPECT_EQ(ReadAll(*clone), content);
    EXPECT_TRUE(CA_SaveFile(clone.get(), (dir / "\xc0").c_str()));

    // The names that a listing gives are the bytes, as the shell's printf writes them.
    EXPECT_EQ(dir.Run("LC_ALL=C ls"), dir.Run("printf 'caf\\351\\n\\300\\n\\377\\376\\200\\n'"));
    // A wide path goes as UTF-8.
    const auto wide = [&](const char* name) {
        return CCA_StringConverter::local_to_unicode((dir / name).c_str());
    };
    WriteFile(dir / "plain", content);
    EXPECT_TRUE(CA_CopyFile(wide("plain"), wide("文件")));
    EXPECT_EQ(ReadFile(dir / "文件"), content);
}

TEST_F(System, TemporaryNamesAndUuidsDifferAndLeaveRandAlone) {
    // Notes the first number after seeding with 1 and seeds again. If making names drew from rand
    // or reseeded it, the last check would see another number.
    std::srand(1);
    const int next = std::rand();
    std::srand(1);
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        // insert returns the element whether or not it was new, so duplicates show only in the
        // final count of 50 * 2 = 100.
        EXPECT_THAT(*names.insert(ToString(CA_GenerateTempName())).first,
                    MatchesRegex("[A-Za-z0-9]{6}"));
        // The 1 is the version for time-based UUIDs, and 8 to b is the variant. The node's second
        // digit is odd because the multicast bit is set, which marks a node that isn't a network
        // card's address.
        EXPECT_THAT(*names.insert(ToString(UUIDGenerate())).first,
                    MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                 "[0-9a-f][13579bdf][0-9a-f]{10}"));
    }
    EXPECT_EQ(names.size(), 100U);
    EXPECT_EQ(std::rand(), next);
}

TEST_F(System, AUuidHoldsTheTime) {
    const std::time_t before = std::time(nullptr);
    // A UUID counts steps of 100 ns from 15 October 1582. Dividing by 10**7 gives seconds, and the
    // subtraction moves the start to 1970.
    const std::string seconds =
        dir.Run("python3 -c 'import uuid; print(uuid.UUID(\"" + ToString(UUIDGenerate()) +
                "\").time // 10**7 - 12219292800)'");
    EXPECT_GE(std::stoll(seconds), before);
    EXPECT_LE(std::stoll(seconds), std::time(nullptr) + 1);
}

TEST(Uuid, EachProcessHasANodeOfItsOwn) {
    // In this style the statement runs in a fresh copy of the program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test from its beginning too, finds the variable set and keeps the
    // parent's node.
    if (!std::getenv("PARENT_NODE"))
        setenv("PARENT_NODE", UUIDGenerate().Right(12), 0);
    // Exit code 0 means the comparison was false, so the two nodes differ.
    EXPECT_EXIT(std::_Exit(UUIDGenerate().Right(12) == std::getenv("PARENT_NODE")),
                testing::ExitedWithCode(0), "");
}

TEST(Uuid, AForkedProcessLeavesItsParentsNode) {
    // In this style the statement runs in a fork.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Making a UUID before the fork ensures that the child inherits a node already chosen and has
    // to give it up.
    const CCA_String node = UUIDGenerate().Right(12);
    EXPECT_EXIT(std::_Exit(UUIDGenerate().Right(12) == node), testing::ExitedWithCode(0), "");
    EXPECT_EQ(UUIDGenerate().Right(12), node);
}

TEST_F(System, TheTemporaryFolderComesFromTheEnvironment) {
    // Cuts off the six characters of the generated name and leaves the folder with its separator.
    const auto folder = [](const char* hint, int length) {
        const CCA_String path = CA_GenerateAbsTempName(hint, length);
        return path.Left(path.GetLength() - 6);
    };
    // OFD_TEMP_DIR counts only when a hint with a length above 0 is given. A null hint or a length
    // of 0 leads to TMPDIR.
    const ScopedEnvironment own("OFD_TEMP_DIR", "/own");
    const ScopedEnvironment system("TMPDIR", "/system");
    EXPECT_EQ(folder("x", 1), "/own/");
    EXPECT_EQ(folder(nullptr, 1), "/system/");
    EXPECT_EQ(folder("x", 0), "/system/");

    // An empty variable is treated as if it weren't set, so the search ends at /tmp.
    const ScopedEnvironment noOwn("OFD_TEMP_DIR", "");
    const ScopedEnvironment noSystem("TMPDIR", nullptr);
    EXPECT_EQ(folder("x", 1), "/tmp/");

    // The folder ends in exactly one separator, however many the variable has.
    for (const char* trailing : {"/system/", "/system//"}) {
        const ScopedEnvironment withSeparator("TMPDIR", trailing);
        EXPECT_EQ(folder(nullptr, 0), "/system/");
    }
    const ScopedEnvironment root("TMPDIR", "/");
    EXPECT_EQ(folder(nullptr, 0), "/");
}

TEST_F(System, TheTimeCarriesTheOffsetInForce) {
    // TZ counts hours west of Greenwich, so CST-8 is +08:00. The last zone's summer time starts a
    // day before the year and ends after it, which keeps it in force on whatever day the test
    // runs.
    const struct {
        const char* zone;
        const char* offset;
        bool summer;
    } cases[] = {
        {"UTC0", "-00:00", false},
        {"CST-8", "+08:00", false},
        {"NST3:30", "-03:30", false},
        {"CET-1CEST,0/-24,365/48", "+02:00", true},
    };
    for (const auto& c : cases) {
        const ScopedEnvironment zone("TZ", c.zone);
        const std::time_t before = std::time(nullptr);
        const CCA_String text = CA_GetSystemDatetimeString();
        const CCA_String date = CA_GetSystemDateString();
        const CCA_Datetime fields = CA_GetSystemDateTime();

        // Date and time take up the first 19 characters, and the offset follows.
        EXPECT_EQ(text.Mid(19), c.offset);
        const long long moment = std::stoll(dir.Run("date +%s -d " + ToString(text)));
        EXPECT_TRUE(moment >= before && moment <= std::time(nullptr)) << ToString(text);
        EXPECT_EQ(fields.daylightSaving > 0, c.summer);
        // Midnight may pass between the calls above. Only if the day is still that of the text
        // must the other two agree with it.
        if (CA_GetSystemDateString() == text.Left(10)) {
            EXPECT_EQ(date, text.Left(10));
            EXPECT_EQ(fields.day, date.Right(2).GetInteger());
        }
    }
}

TEST_F(System, Base64AgreesWithTheBase64Program) {
    // Sizes 0 to 3 cover each remainder of division by 3, and so each form of padding.
    for (const int size : {0, 1, 2, 3, 1000}) {
        const Bytes bytes = RandomBytes(size);
        WriteFile(dir / "data", bytes);
        const CCA_String text = CA_Base64Encode(bytes.data(), size);
        EXPECT_EQ(ToString(text), dir.Run("base64 -w0 data"));
        EXPECT_EQ(ToBytes(ToString(CA_Base64Decode(text))), bytes);
    }
    // Decoding stops at the space. "TW" carries 12 bits, enough for the one byte "M".
    EXPECT_EQ(CA_Base64Decode("TW Fu"), "M");
    // The fifth character brings only 6 bits, too few for another byte.
    EXPECT_EQ(CA_Base64Decode("TWFuTWFu", 5), "Man");
    const unsigned char byte = 0;
    // Four characters for every three bytes would exceed an int, so the call must give up before
    // reading past the single byte.
    EXPECT_EQ(CA_Base64Encode(&byte, INT_MAX), "");
}

TEST_F(System, FloatsCompareWithinATolerance) {
    // These values are exact in binary: 1.25 differs from 1 by precisely the tolerance and still
    // counts as equal. NaN compares as equal too.
    const std::pair<float, int> cases[] = {{1.25F, 0}, {1.5F, -1}, {0.5F, 1}, {NAN, 0}};
    for (const auto& [other, order] : cases) {
        EXPECT_EQ(CA_FloatCompare(1, other, 0.25F), order);
        EXPECT_EQ(CA_FloatEqual(1, other, 0.25F), order == 0);
    }
}

TEST_F(System, KnowsHexadecimalDigitsAndTheByteOrder) {
    // Where char is signed, the upper half arrives as negative numbers, which must not be mistaken
    // for digits.
    for (int c = 0; c <= UCHAR_MAX; ++c)
        EXPECT_EQ(is_xdigit(static_cast<char>(c)), std::isxdigit(c) != 0);
    // Expects a little-endian processor.
    EXPECT_EQ(isbigendian(), 0);
}

}  // namespace
}  // namespace tessel::test
