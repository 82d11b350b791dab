#include <climits>
#include <filesystem>

#include <tessel/stream.h>

#include "foundation/file_stream.h"
#include "foundation/stream_util.h"
#include "support/library_test.h"
#include "support/shell.h"

namespace tessel::test {
namespace {

class Streams : public LibraryTest {
protected:
    ReaderPtr OpenFile(const std::string& name, int scrambled = 0) const {
        return ReaderPtr(ICA_StreamReader::CreateFileStreamReader((dir / name).c_str(), scrambled));
    }

    WriterPtr CreateFile(const std::string& name) const {
        return WriterPtr(ICA_StreamWriter::CreateFileStreamWriter((dir / name).c_str()));
    }

    static ReaderPtr Window(ICA_StreamReader& parent, unsigned int offset, unsigned int size) {
        return ReaderPtr(ICA_StreamReader::CreateSubStreamReader(&parent, offset, size));
    }

    // The next bytes of a reader or a writer, or "failed".
    static std::string Next(auto& stream, unsigned int size) {
        std::string text(std::min(size, 64U), 0);
        return stream.ReadBlock(text.data(), size) ? text : "failed";
    }

    TempDir dir;
};

TEST_F(Streams, EveryReaderReadsAllOrFails) {
    Bytes content = ToBytes("abcdef");
    WriteFile(dir / "文件", content);
    FakeReader parent(ToBytes("..abcdef.."));
    const ReaderPtr readers[] = {
        OpenFile("文件"),
        ReaderPtr(ICA_StreamReader::CreateMemoryStreamReader(content.data(), 6)),
        Window(parent, 2, 6),
    };
    for (const ReaderPtr& reader : readers) {
        EXPECT_EQ(reader->GetSize(), 6U);
        EXPECT_EQ(Next(*reader, 2), "ab");
        EXPECT_EQ(Next(*reader, UINT_MAX), "failed");
        EXPECT_EQ(reader->GetPosition(), 2U);
        EXPECT_TRUE(reader->SetPosition(4));
        EXPECT_EQ(Next(*reader, 3), "failed");
        EXPECT_TRUE(reader->SetPosition(4));
        EXPECT_EQ(Next(*reader, 2), "ef");
        EXPECT_EQ(Next(*reader, 0), "");
    }
    EXPECT_EQ(readers[0]->GetFileName().Right(3), u"/文件");
    EXPECT_EQ(readers[0]->GetBuffer(), nullptr);
    EXPECT_EQ(readers[1]->GetBuffer(), content.data());
    EXPECT_EQ(readers[1]->GetFileName(), u"");

    EXPECT_TRUE(readers[1]->SetPosition(UINT_MAX));
    EXPECT_EQ(Next(*readers[1], 2), "failed");
    EXPECT_FALSE(readers[2]->SetPosition(7));
    EXPECT_EQ(readers[2]->Clone(), nullptr);
}

TEST_F(Streams, FactoriesRefuseWhatTheyCannotServe) {
    WriteFile(dir / "huge", {});
    std::filesystem::resize_file(dir / "huge", UINT_MAX);
    EXPECT_EQ(OpenFile("huge")->GetSize(), UINT_MAX);
    std::filesystem::resize_file(dir / "huge", UINT_MAX + 5ULL);
    EXPECT_EQ(OpenFile("huge"), nullptr);
    EXPECT_EQ(OpenFile("missing"), nullptr);
    EXPECT_EQ(OpenFile("."), nullptr);
    EXPECT_EQ(CreateFile("missing/file"), nullptr);
    EXPECT_EQ(ICA_StreamReader::CreateMemoryStreamReader(nullptr, 1), nullptr);

    FakeReader parent(Bytes(14));
    EXPECT_EQ(Window(parent, 10, 5), nullptr);
    EXPECT_EQ(Window(parent, 10, UINT_MAX - 8), nullptr);
    EXPECT_NE(Window(parent, 14, 0), nullptr);
}

TEST_F(Streams, AScrambledHeaderIsUndoneWithTheKeyInTheFileName) {
    const std::string name = "0102030405060708090a0B0c0d0e7gzz.odttf";
    const Bytes key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 7, 0};
    const Bytes plain = RandomBytes(40);
    Bytes stored = plain;
    for (std::size_t i = 0; i < 32; ++i)
        stored[i] ^= key[i % 16];
    for (const std::string& file : {name, "folder\\" + name, name.substr(0, 31)})
        WriteFile(dir / file, stored);

    EXPECT_EQ(ReadAll(*OpenFile(name, 1)), plain);
    EXPECT_EQ(ReadAll(*OpenFile("folder\\" + name, 1)), plain);
    EXPECT_EQ(ReadAll(*OpenFile(name, 0)), stored);
    EXPECT_EQ(ReadAll(*OpenFile(name.substr(0, 31), 1)), stored);

    const ReaderPtr reader = OpenFile(name, 1);
    reader->SetPosition(28);
    EXPECT_EQ(Next(*ReaderPtr(reader->Clone()), 10), std::string(&plain[28], &plain[38]));
    EXPECT_EQ(reader->GetPosition(), 28U);

    stored.resize(31);
    WriteFile(dir / name, stored);
    EXPECT_EQ(ReadAll(*OpenFile(name, 1)), stored);
}

TEST_F(Streams, EveryWriterOverwritesExtendsAndReadsBack) {
    WriteFile(dir / "file", ToBytes("old content"));
    const WriterPtr writers[] = {CreateFile("file"),
                                 WriterPtr(ICA_StreamWriter::CreateMemoryStreamWriter())};
    for (const WriterPtr& writer : writers) {
        EXPECT_TRUE(writer->WriteBlock("abc", 3) && writer->SetPosition(2) &&
                    writer->WriteBlock("xy", 2));
        EXPECT_FALSE(writer->WriteBlock("z", UINT_MAX - 1));
        EXPECT_TRUE(writer->SetPosition(0) && writer->WriteBlock("A", 1));
        EXPECT_EQ(writer->GetSize(), 4U);
        EXPECT_EQ(Next(*writer, 2), "bx");
        EXPECT_TRUE(writer->WriteBlock("Y", 1));
        EXPECT_EQ(writer->GetPosition(), 4U);
        EXPECT_EQ(Next(*writer, 1), "failed");
        EXPECT_TRUE(FlushChecked(*writer));
    }
    EXPECT_EQ(ReadFile(dir / "file"), ToBytes("AbxY"));
    EXPECT_EQ(writers[0]->GetFileName().Right(5), u"/file");
    EXPECT_FALSE(writers[0]->GetBuffer() || writers[0]->Clone() || writers[0]->Detach());
    EXPECT_EQ(writers[1]->GetFileName(), u"");
    EXPECT_FALSE(writers[1]->SetPosition(5));
}

TEST_F(Streams, MemoryStreamsAreClonedAndDetachedWithTheirContent) {
    const Bytes content = RandomBytes(1000);
    SweepAllocationFailures([&] {
        const WriterPtr writer(ICA_StreamWriter::CreateMemoryStreamWriter());
        // The second half comes from the writer's own bytes, which move as it grows.
        if (!writer || !writer->WriteBlock(content.data(), 1000) ||
            !writer->WriteBlock(writer->GetBuffer(), 1000) || !writer->SetPosition(1))
            return false;
        const WriterPtr writerClone(writer->Clone());
        if (!writerClone)
            return false;
        EXPECT_EQ(writerClone->GetPosition(), 1U);

        ReaderPtr reader = DetachToReader(*writerClone);
        EXPECT_EQ(writerClone->GetSize() + writerClone->GetPosition(), 0U);
        EXPECT_EQ(writerClone->Detach(), nullptr);
        if (!reader || !reader->SetPosition(1000))
            return false;
        reader.reset(reader->Clone());
        Bytes half(1000);
        EXPECT_TRUE(!reader || (Read(*reader, half) && half == content));
        return reader != nullptr;
    });
}

TEST_F(Streams, AWriteThatFailsOnlyWhenFlushedIsNoticed) {
    const WriterPtr writer(ICA_StreamWriter::CreateFileStreamWriter("/dev/full"));
    EXPECT_TRUE(writer->WriteBlock("x", 1));
    EXPECT_FALSE(FlushChecked(*writer));
}

TEST_F(Streams, APrivateFileIsNewAndTheOwnersAlone) {
    CreateFile("name");
    const std::string path = dir / "name";
    EXPECT_EQ(CCA_FileStreamWriter::CreatePrivate(path.c_str()), nullptr);
    dir.Run("rm name");
    EXPECT_NE(CCA_FileStreamWriter::CreatePrivate(path.c_str()), nullptr);
    EXPECT_EQ(dir.Run("stat -c %a name"), "600\n");
}

}  // namespace
}  // namespace tessel::test
