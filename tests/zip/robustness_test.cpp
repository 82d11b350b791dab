/*
 * Runs whole edits and single codecs again and again while memory, reads or writes fail, and
 * accepts failure but no wrong result. Edit parses the package, changes it and saves it, and
 * EditAndCheck compares what was written with what it should hold. Both return false when
 * something failed, which tells the sweeps whether a run got through. The last test runs the same
 * edit on several threads at once.
 */
#include <tessel/codec_factory.h>

#include "zip_test.h"

namespace tessel::test {
namespace {

constexpr CA_ZIPCompressMethod kMethods[] = {kStore, kDeflate, kLzma, kLzma2};

class Robustness : public LibraryTest {
protected:
    // The package is an update, so a search that goes on after a failure finds older content.
    Robustness() {
        // "/Empty" is read as "Empty", so the package also has a name that had to be mended.
        Archive archive(RawArchive({{"Old"}, {"/Empty", ""}}));
        (*archive).SetUserValue(1);
        for (const int method : kMethods) {
            const std::string name = "Doc/" + std::to_string(method);
            Put(*archive, NewEntry(name, files[name] = Prose(20000), method));
        }
        package = Saved(*archive, &archive.reader);
    }

    // Opens the package, reads it, changes it and saves it. Whatever succeeds must be right.
    bool Edit(ICA_StreamReader& in, FakeWriter& out, bool update) {
        const std::unique_ptr<ICA_ZipParser> parser(Factory().CreateZipParser());
        if (!parser || parser->Parse(&in) != 0)
            return false;
        ICA_Zip& root = *parser->GetRoot();
        // Holds nothing if an entry could not be read. Once it holds something, that has to be
        // complete and right.
        const auto read = FilesOf(root);
        if (!read)
            return false;
        EXPECT_EQ(read, files);

        // Finds "Doc/8", the deflated entry, by a name that differs in case.
        ICA_ZipEntry* changed = root.Find("doc/8");
        EntryPtr added(Factory().CreateZipEntry());
        if (!changed || !added)
            return false;
        root.Add("Added", added.get());
        // Add reports nothing, so the count has to tell. If it did not grow, `added` still owns
        // the entry and frees it; if it did, the folder owns it and `added` must release it.
        if (root.GetCount() == std::ssize(files))
            return false;
        added->SetMethod(kDeflate);
        added.release()->SetData(new FakeReader(ToBytes("added")), 1);
        // Lives on the stack and is passed with 0, so it has to outlast the call of Save below.
        FakeReader content(ToBytes("changed"));
        changed->SetData(&content, 0);
        changed->SetName("Renamed");
        root.SetUserValue(1);
        // SetName reports no failure either. Without this check a package with the old name could
        // be saved and then fail the comparison.
        return changed->GetName() == "Renamed" && Save(root, out, update ? &in : nullptr);
    }

    bool EditAndCheck(ICA_StreamReader& in, FakeWriter& out, bool update) {
        if (!Edit(in, out, update))
            return false;
        // The check needs memory itself and must not run into the failure that was set for the
        // edit.
        memory.StopFailing();
        Files expected = files;
        expected.erase("Doc/8");
        expected.insert({{"Renamed", "changed"}, {"Added", "added"}});
        EXPECT_EQ(FilesIn(out.bytes), expected);
        return true;
    }

    Files files = {{"Old", "data"}, {"Empty", ""}};
    Bytes package;
};

TEST_F(Robustness, EditingSurvivesExhaustedMemory) {
    for (const bool update : {false, true}) {
        // Each run gets new streams, so nothing is left over from the one that failed before it.
        SweepAllocationFailures([&] {
            FakeReader in(package);
            FakeWriter out;
            return EditAndCheck(in, out, update);
        });
    }
}

TEST_F(Robustness, EditingSurvivesFailingStreams) {
    for (const bool update : {false, true}) {
        SweepReadFailures(package, [&](FakeReader& in) {
            FakeWriter out;
            return EditAndCheck(in, out, update);
        });
        SweepWriteFailures([&](FakeWriter& out) {
            FakeReader in(package);
            return EditAndCheck(in, out, update);
        });
    }
}

TEST_F(Robustness, BufferCodecsSurviveExhaustedMemory) {
    const Bytes plain = ToBytes(Prose(5000));
    CCA_CodecFactory& codecs = *Context().GetCodecFactory();
    for (const auto method : {kDeflate, kLzma2}) {
        // Decodes once with 0 and once with the true size of the output.
        for (const unsigned int expectedSize : {0, 5000}) {
            SweepAllocationFailures([&] {
                const std::unique_ptr<ICA_FlateEncoder> encoder(codecs.CreateFlateEncoder(method));
                const std::unique_ptr<ICA_FlateDecoder> decoder(codecs.CreateFlateDecoder(method));
                CCA_BinaryBuf packed;
                CCA_BinaryBuf out;
                if (!encoder || !decoder || !encoder->EncodeBuffer(plain.data(), 5000, &packed) ||
                    !decoder->DecodeBuffer(packed.GetData(), packed.GetSize(), &out, expectedSize))
                    return false;
                EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetSize()), plain);
                return true;
            });
        }
    }
}

TEST_F(Robustness, StreamCodecsSurviveFailingStreams) {
    // Random bytes hardly compress, so the packed data stay large enough to be read and written in
    // several pieces.
    const Bytes plain = RandomBytes(40000);
    CCA_CodecFactory& codecs = *Context().GetCodecFactory();
    for (const auto method : {kDeflate, kLzma2}) {
        // Encoder and decoder are shared by all runs of a sweep, so a failed run must not spoil
        // the next.
        const std::unique_ptr<ICA_FlateEncoder> encoder(codecs.CreateFlateEncoder(method));
        const std::unique_ptr<ICA_FlateDecoder> decoder(codecs.CreateFlateDecoder(method));
        Bytes packed;
        SweepWriteFailures([&](FakeWriter& out) {
            FakeReader in(plain);
            const bool encoded = encoder->Encode(&in, &out, nullptr);
            // Overwritten by each run, so the sweep for reading starts from the output of the last
            // one.
            packed = out.bytes;
            return encoded;
        });
        SweepReadFailures(packed, [&](FakeReader& in) {
            FakeWriter out;
            const bool decoded = decoder->Decode(&in, &out);
            EXPECT_EQ(in.GetPosition(), 0U);
            // Success has to mean exactly that all the output is there and no read failed, and a
            // failure has to be reported even if the output happens to be whole.
            EXPECT_EQ(decoded, out.bytes == plain && !in.reads.HasStruck());
            return decoded;
        });
    }
}

using ZipThreads = Robustness;

TEST_F(ZipThreads, EditTheirOwnPackages) {
    // The threads share the package and the expected files, which they just read. Parser and
    // streams are their own, and those with an even index save an update.
    RunOnThreads([&](int index) {
        FakeReader in(package);
        FakeWriter out;
        EXPECT_TRUE(EditAndCheck(in, out, index % 2 == 0));
    });
}

}  // namespace
}  // namespace tessel::test
