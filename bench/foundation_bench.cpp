/*
 * Times string conversion against iconv, a map against std::unordered_map, and the in-memory
 * stream writer against std::vector and against itself. Each comparison hands Compare two bodies
 * that do equal work: the same text converted, the same shuffled keys looked up, or the same
 * number of bytes written. The random engines keep their default seeds, which is what makes the
 * inputs of the two sides equal.
 */
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <iconv.h>

#include <tessel/map.h>
#include <tessel/stream.h>
#include <tessel/string_converter.h>

#include "support/harness.h"

namespace tessel::bench {
namespace {

using Converter = CCA_StringConverter;

constexpr std::size_t kMegabyte = 1024 * 1024;

// About a megabyte, in each encoding, of Chinese and Latin text in random turns.
struct Texts {
    // Stops at the first word that reaches a megabyte of UTF-8. The other encodings come out at
    // other sizes: one of each word takes 46 bytes in UTF-8, 48 in UTF-16 and 35 in GB18030.
    Texts() {
        const char* const words[] = {"版式文档", "电子发票", "Page ", "ID=\"42\" ", "。", "签章"};
        std::mt19937 random;
        std::string text;
        while (text.size() < kMegabyte)
            text += words[random() % std::size(words)];
        utf8 = text.c_str();
        wide = Converter::utf8_to_unicode(utf8);
        gb18030 = Converter::unicode_to_mbs(CA_StringEncoding_Gb18030, wide);
    }

    CCA_String utf8;
    CCA_WString wide;
    CCA_String gb18030;
};

template <class String>
void CompareWithIconv(const std::string& name, String Texts::*input, const char* from,
                      const char* to, auto convert) {
    const auto ours = [=](benchmark::State& state) {
        const String text = Texts().*input;
        for (auto _ : state)
            Require(!convert(text, text.GetLength()).IsEmpty(), "conversion");
    };
    const auto direct = [=](benchmark::State& state) {
        String text = Texts().*input;
        std::vector<char> output(4 * kMegabyte);
        for (auto _ : state) {
            // iconv moves the pointers and counts it is given, so they are set anew in each pass.
            char* source = reinterpret_cast<char*>(text.GetBuffer(0));
            // iconv counts bytes, while GetLength counts units, and a wide unit is two bytes.
            std::size_t sourceLeft = static_cast<std::size_t>(text.GetLength()) * sizeof text[0];
            char* target = output.data();
            std::size_t targetLeft = output.size();
            iconv_t converter = iconv_open(to, from);
            // Zero means that nothing was converted irreversibly; an error gives (size_t)-1, so
            // both fail here.
            Require(iconv(converter, &source, &sourceLeft, &target, &targetLeft) == 0, "iconv");
            iconv_close(converter);
        }
    };
    Compare("foundation/" + name, 1.2, ours, direct);
}

// Fills a map with 100,000 paths, and looks them all up in another order through keys of their own.
template <class Key, class Map>
void LookUpKeys(benchmark::State& state) {
    Map map;
    std::vector<Key> keys;
    for (int i = 0; i < 100'000; ++i) {
        const std::string path = "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml";
        // The map's own address marks an entry as present, since a key that std::unordered_map
        // lacks would come back null.
        map[path.c_str()] = &map;
        keys.emplace_back(path.c_str());
    }
    std::shuffle(keys.begin(), keys.end(), std::mt19937());
    for (auto _ : state) {
        for (const Key& key : keys)
            Require(map[key] == &map, "lookup");
    }
}

constexpr std::size_t kBlockSize = 4096;

Body WriteToMemory(std::size_t size, int times) {
    return [=](benchmark::State& state) {
        const std::vector<char> block(kBlockSize, 'x');
        for (auto _ : state) {
            // Holds the writers until the pass ends, so the outputs of all `times` rounds are in
            // memory together, and freeing them is timed too.
            std::vector<std::unique_ptr<ICA_StreamWriter>> writers;
            for (int i = 0; i < times; ++i) {
                auto& writer = writers.emplace_back(ICA_StreamWriter::CreateMemoryStreamWriter());
                for (std::size_t done = 0; done < size; done += kBlockSize)
                    Require(writer->WriteBlock(block.data(), kBlockSize), "writing");
            }
        }
    };
}

void AppendToVector(benchmark::State& state) {
    const std::vector<char> block(kBlockSize, 'x');
    for (auto _ : state) {
        std::vector<char> bytes;
        while (bytes.size() < 64 * kMegabyte)
            bytes.insert(bytes.end(), block.begin(), block.end());
        benchmark::DoNotOptimize(bytes.data());
    }
}

}  // namespace

void RegisterCases() {
    CompareWithIconv("utf8_to_unicode", &Texts::utf8, "UTF-8", "UTF-16LE",
                     Converter::utf8_to_unicode);
    CompareWithIconv("unicode_to_utf8", &Texts::wide, "UTF-16LE", "UTF-8",
                     Converter::unicode_to_utf8);
    // bind_front fixes the encoding, which leaves the two arguments that CompareWithIconv passes.
    CompareWithIconv("gb18030_to_unicode", &Texts::gb18030, "GB18030", "UTF-16LE",
                     std::bind_front(Converter::mbs_to_unicode, CA_StringEncoding_Gb18030));
    CompareWithIconv("unicode_to_gb18030", &Texts::wide, "UTF-16LE", "GB18030",
                     std::bind_front(Converter::unicode_to_mbs, CA_StringEncoding_Gb18030));

    Compare("foundation/map_lookup", 1.5,
            LookUpKeys<CCA_String, CCA_MapTemplate<CCA_String, void*>>,
            LookUpKeys<std::string, std::unordered_map<std::string, void*>>);

    Compare("foundation/memory_writer", 2.0, WriteToMemory(64 * kMegabyte, 1), AppendToVector);
    // The same 640 megabytes on both sides, in one writer or in ten. A writer whose cost per byte
    // grew with its size would show up in the ratio.
    Compare("foundation/memory_writer_is_linear", 1.5, WriteToMemory(640 * kMegabyte, 1),
            WriteToMemory(64 * kMegabyte, 10));
}

}  // namespace tessel::bench
