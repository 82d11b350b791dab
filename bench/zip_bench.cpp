/*
 * Times reading and writing zip archives and unpacking Deflate data, and limits the memory that a
 * 300 MB entry may take. WriteArchive makes the archives, from Markup or from a file, and Package
 * opens and parses them. Archives of many small entries are compared with libzip, and a single
 * large entry with bare zlib calls on the same data. Two more cases compare the library with
 * itself, at another archive size and under another memory manager. Inputs are made in the bodies
 * before their timed loops, and TempFile removes the files afterwards.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <zip.h>
#include <zlib.h>

#include <tessel/codec_factory.h>
#include <tessel/context.h>
#include <tessel/flate.h>
#include <tessel/string_converter.h>
#include <tessel/zip.h>

#include "support/harness.h"

namespace tessel::bench {
namespace {

using Bytes = std::vector<unsigned char>;
using Reader = std::unique_ptr<ICA_StreamReader>;
using Writer = std::unique_ptr<ICA_StreamWriter>;

constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr int kManyEntries = 20000;
// More than the 65,535 entries that the classic end record of a zip file can count, which is where
// the format needs Zip64.
constexpr int kMostEntries = 140000;
// WriteArchive gives this name to a single entry, and Package::OpenEntry looks it up.
constexpr const char* kEntryName = "Doc_0/Content.xml";

CCA_ZipFactory& Factory() {
    return *CCA_Context::Get()->GetZipFactory();
}

// A path whose file is removed in the end.
struct TempFile {
    ~TempFile() { std::filesystem::remove(path); }

    // The generated name is only a default. Braces with a path replace it, which lets
    // PrepareHugeEntry take charge of a file that already exists.
    const std::string path{CA_GenerateAbsTempName(nullptr, 0)};
};

Bytes Markup(std::size_t size) {
    // The default seed makes every call give the same text, so both sides of a case work on equal
    // data.
    std::mt19937 random;
    std::string text;
    while (text.size() < size)
        text += "<TextObject ID=\"" + std::to_string(random() % 100000) + "\" Size=\"10.5\"/>\n";
    // The loop above stops past the size, so the last record may be cut to make the length exact.
    return {text.data(), text.data() + size};
}

ICA_StreamReader* ReaderOf(Bytes& bytes) {
    return ICA_StreamReader::CreateMemoryStreamReader(bytes.data(),
                                                      static_cast<unsigned int>(bytes.size()));
}

// Writes `content`, which it takes, as `count` Deflate entries. A single one is called kEntryName.
void WriteArchive(ICA_StreamWriter& writer, ICA_StreamReader* content, int count = 1) {
    const std::unique_ptr<ICA_ZipCreator> creator(Factory().CreateZipCreator(&writer));
    // One entry object serves all the additions. Only its name changes, so the pages have equal
    // contents.
    const std::unique_ptr<ICA_ZipEntry> entry(Factory().CreateZipEntry());
    entry->SetMethod(CA_ZIPCompressMethod_Deflate);
    entry->SetData(content, 1);
    if (count > 1)
        entry->SetData(content, 0);
    for (int i = 0; i < count; ++i) {
        const std::string page = "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml";
        entry->SetName(count > 1 ? page.c_str() : kEntryName);
        Require(creator->AddEntry(entry.get()), "adding an entry");
    }
    Require(creator->Finish(), "finishing the archive");
}

void WriteArchive(const std::string& path, ICA_StreamReader* content, int count = 1) {
    // The writer is a temporary that is released when this statement ends, so callers open the
    // path again only after that.
    WriteArchive(*Writer(ICA_StreamWriter::CreateFileStreamWriter(path.c_str())), content, count);
}

struct Package {
    explicit Package(const std::string& path)
        : reader(ICA_StreamReader::CreateFileStreamReader(path.c_str())) {
        Require(parser->Parse(reader.get()) == 0, "parsing");
    }

    Reader OpenEntry() const {
        // Meant for archives that WriteArchive made with a count of 1, as others lack this name.
        return Reader(parser->GetRoot()->Find(kEntryName)->OpenDataReader());
    }

    // Declared before the parser, so it is there when the constructor parses and is destroyed
    // after the parser.
    const Reader reader;
    const std::unique_ptr<ICA_ZipParser> parser{Factory().CreateZipParser()};
};

// Times `work`, done `repeats` times over, on a file of `count` small entries.
Body OnPages(int count, void (*work)(const std::string&), int repeats = 1) {
    return [=](benchmark::State& state) {
        const TempFile file;
        Bytes content = Markup(1000);
        WriteArchive(file.path, ReaderOf(content), count);
        for (auto _ : state) {
            for (int i = 0; i < repeats; ++i)
                work(file.path);
        }
    };
}

void Parse(const std::string& path) {
    const Package package(path);
}

void ReadEverything(const std::string& path) {
    const Package package(path);
    ICA_Zip& root = *package.parser->GetRoot();
    // GetNext hands out the current entry and moves the position on; the position tests false
    // after the last one.
    for (CA_ZipPosition position = root.GetStartPosition(); position;) {
        CCA_String name;
        ICA_ZipEntry* entry = nullptr;
        root.GetNext(position, name, entry);
        Require(Reader(entry->OpenDataReader()) != nullptr, "reading an entry");
    }
}

void ParseWithLibzip(const std::string& path) {
    // With the consistency checks libzip also goes through the local headers and compares them
    // with the central directory, instead of reading the directory alone.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
    Require(archive, "zip_open");
    zip_discard(archive);
}

void ReadEverythingWithLibzip(const std::string& path) {
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    Require(archive, "zip_open");
    char content[4096];
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        // The entries of OnPages hold 1000 bytes, so one read into 4096 takes the whole content.
        // An error gives -1 and an empty read 0, and both fail here.
        Require(file && zip_fread(file, content, sizeof content) > 0, "zip_fread");
        zip_fclose(file);
    }
    zip_discard(archive);
}

// One call of `run` from `in` into a new block of `capacity` bytes.
std::unique_ptr<unsigned char[]> RunZlib(z_stream& stream, int (*run)(z_streamp, int), Bytes& in,
                                         std::size_t capacity) {
    // Left uninitialized, so that zlib is not charged for zeroing the block.
    auto out = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    stream.next_in = in.data();
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.get();
    stream.avail_out = static_cast<uInt>(capacity);
    // All input is present and Z_FINISH asks for the rest at once, so one call must reach the end
    // of the stream. A capacity that is too small ends in a failure here, not in a short result.
    Require(run(&stream, Z_FINISH) == Z_STREAM_END, "zlib");
    return out;
}

Bytes DeflateWithZlib(Bytes& plain) {
    z_stream stream{};
    // Negative window bits select raw Deflate without the zlib header and checksum, which is the
    // form that zip entries hold. Inflating needs the same sign.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const auto packed = RunZlib(stream, deflate, plain, compressBound(plain.size()));
    deflateEnd(&stream);
    // Still valid after deflateEnd, which frees the internal state but leaves the counters in the
    // caller's struct.
    return {packed.get(), packed.get() + stream.total_out};
}

void CompareLargeEntry() {
    constexpr std::size_t kSize = 32 * kMegabyte;
    const auto write = [](benchmark::State& state) {
        Bytes plain = Markup(kSize);
        for (auto _ : state)
            WriteArchive(*Writer(ICA_StreamWriter::CreateMemoryStreamWriter()), ReaderOf(plain));
    };
    const auto writeDirectly = [](benchmark::State& state) {
        Bytes plain = Markup(kSize);
        for (auto _ : state) {
            // A zip entry records the CRC-32 of its plain data, so the yardstick computes one as
            // well. Its result is unused, and without DoNotOptimize the call might be dropped.
            benchmark::DoNotOptimize(crc32_z(0, plain.data(), plain.size()));
            DeflateWithZlib(plain);
        }
    };
    Compare("zip/write_32mb", 1.1, write, writeDirectly);

    const auto read = [](benchmark::State& state) {
        const TempFile file;
        Bytes plain = Markup(kSize);
        WriteArchive(file.path, ReaderOf(plain));
        for (auto _ : state)
            Require(Package(file.path).OpenEntry() != nullptr, "reading the entry");
    };
    const auto readDirectly = [](benchmark::State& state) {
        Bytes plain = Markup(kSize);
        Bytes packed = DeflateWithZlib(plain);
        for (auto _ : state) {
            z_stream stream{};
            inflateInit2(&stream, -MAX_WBITS);
            RunZlib(stream, inflate, packed, kSize);
            inflateEnd(&stream);
        }
    };
    // The bar asks for half the time that zlib takes to inflate the same data, although this side
    // also opens and parses the archive.
    Compare("zip/read_32mb", 0.5, read, readDirectly);
}

// A host's manager, as long as it lives, whose Realloc always moves the block. It takes the blocks
// of the process heap that are there before it.
class CopyingManager {
public:
    CopyingManager() {
        auto* record = static_cast<CA_MemoryMgr*>(std::malloc(sizeof(CA_MemoryMgr)));
        *record = {.size = sizeof(CA_MemoryMgr),
                   .Alloc = [](CA_MemoryMgr*, unsigned int size) { return std::malloc(size); },
                   .Realloc = Move,
                   .Free = [](CA_MemoryMgr*, void* block) { std::free(block); },
                   .AllocDebug = [](CA_MemoryMgr*, unsigned int size, const char*,
                                    int) { return std::malloc(size); },
                   .ReallocDebug = [](CA_MemoryMgr* self, void* block, unsigned int size,
                                      const char*, int) { return Move(self, block, size); },
                   .FreeDebug = [](CA_MemoryMgr*, void* block) { std::free(block); },
                   .reserved = 0};
        CA_SetMemoryMgr(record);
    }

    ~CopyingManager() {
        CA_SetMemoryMgr(nullptr);
        CA_CreateDefaultMemoryMgr();
    }

private:
    static void* Move(CA_MemoryMgr*, void* block, unsigned int size) {
        // The old block is still held at this point, so the new address has to differ. If the
        // allocation fails, the old block stays untouched and null is returned, as with realloc.
        void* moved = std::malloc(size);
        if (moved && block) {
            // The old size is not passed in, so the heap is asked for it. A block with 1032 usable
            // bytes that grows to 4096 has 1032 copied; one that shrinks to 100 has 100 copied.
            std::memcpy(moved, block, std::min<std::size_t>(malloc_usable_size(block), size));
            std::free(block);
        }
        return moved;
    }
};

// Unpacks 64 MB of Deflate data whose size is not known beforehand, into a block and into a memory
// writer, under the default memory manager or a copying one.
Body UnpackGrowing(bool copying) {
    return [=](benchmark::State& state) {
        constexpr std::size_t kSize = 64 * kMegabyte;
        Bytes plain = Markup(kSize);
        Bytes packed = DeflateWithZlib(plain);
        const auto size = static_cast<unsigned int>(packed.size());
        // Set up only after the inputs are made. The decoder, block and streams below live within
        // one pass of the loop, so they are freed before the manager is replaced.
        std::optional<CopyingManager> manager;
        if (copying)
            manager.emplace();
        CCA_CodecFactory& codecs = *CCA_Context::Get()->GetCodecFactory();
        for (auto _ : state) {
            const std::unique_ptr<ICA_FlateDecoder> decoder(
                codecs.CreateFlateDecoder(CA_ZIPCompressMethod_Deflate));
            CCA_BinaryBuf block;
            Require(
                decoder->DecodeBuffer(packed.data(), size, &block, 0) && block.GetSize() == kSize,
                "unpacking into a block");
            const Reader in(ReaderOf(packed));
            const Writer out(ICA_StreamWriter::CreateMemoryStreamWriter());
            Require(decoder->Decode(in.get(), out.get()) && out->GetSize() == kSize,
                    "unpacking into a writer");
        }
    };
}

std::function<void()> PrepareHugeEntry() {
    constexpr std::size_t kMegabytes = 300;
    // Shared because std::function needs a callable that can be copied. The file stays until the
    // last copy of the work is gone.
    const auto plain = std::make_shared<TempFile>();
    // Closed when this function returns, so the data is flushed before the work opens the file.
    std::ofstream out(plain->path, std::ios::binary);
    const Bytes megabyte = Markup(kMegabyte);
    for (std::size_t i = 0; i < kMegabytes; ++i)
        out.write(reinterpret_cast<const char*>(megabyte.data()), kMegabyte);

    return [plain] {
        const TempFile file;
        WriteArchive(file.path, ICA_StreamReader::CreateFileStreamReader(plain->path.c_str()));
        // The package is destroyed at the end of this statement, while the content reader is used
        // further on.
        const Reader content = Package(file.path).OpenEntry();
        Require(content && content->GetSize() == kMegabytes * kMegabyte, "reading the entry");
        // Takes over the file that the content reader names, so that it is removed too. It is
        // declared last and so goes first, while the reader still exists; Linux lets the name of
        // an open file be removed.
        const TempFile unpacked{
            std::string(CCA_StringConverter::unicode_to_local(content->GetFileName()))};
    };
}

}  // namespace

void RegisterCases() {
    Compare("zip/parse_20000", 0.3, OnPages(kManyEntries, Parse),
            OnPages(kManyEntries, ParseWithLibzip));
    // Only the smaller archive fits the caches. Quadratic growth would give 10.
    Compare("zip/parse_is_linear", 3, OnPages(kMostEntries, Parse),
            OnPages(kMostEntries / 10, Parse, 10));
    Compare("zip/read_20000", 1, OnPages(kManyEntries, ReadEverything),
            OnPages(kManyEntries, ReadEverythingWithLibzip));
    CompareLargeEntry();
    // The bar limits how much copying the growth may cause. Reaching 64 MB in steps of 1 MB would
    // copy 1 + 2 + ... + 63 = 2016 MB, while doubling from 1 MB copies 1 + 2 + 4 + ... + 32 = 63
    // MB.
    Compare("zip/unpack_64mb_copying_realloc", 2, UnpackGrowing(true), UnpackGrowing(false));
    // At 64 MB against an entry of 300 MB, neither writing nor reading can keep the whole plain
    // content in resident memory.
    LimitMemory("zip/write_and_read_300mb", 64, PrepareHugeEntry);
}

}  // namespace tessel::bench
