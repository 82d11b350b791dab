#include "support/jbig2_text_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <random>
#include <span>

#include "codec/mq_encoder.h"

namespace tessel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The integers of ITU-T T.88, A.2: a sign, a prefix that tells the range, then the offset in it.
class IntegerCoder {
public:
    void Encode(MqEncoder& coder, std::int64_t value) {
        struct Range {
            std::uint64_t low;
            int bits;
        };
        constexpr Range kRanges[] = {{0, 2}, {4, 4}, {20, 6}, {84, 8}, {340, 12}, {4436, 32}};
        m_history = 1;
        PutBit(coder, value < 0);
        const std::uint64_t size = value < 0 ? -static_cast<std::uint64_t>(value) : value;
        std::size_t range = 0;
        while (range + 1 < std::size(kRanges) && size >= kRanges[range + 1].low)
            ++range;
        for (std::size_t i = 0; i < range; ++i)
            PutBit(coder, 1);
        if (range + 1 < std::size(kRanges))
            PutBit(coder, 0);
        const std::uint64_t offset = size - kRanges[range].low;
        for (int bit = kRanges[range].bits - 1; bit >= 0; --bit)
            PutBit(coder, offset >> bit & 1);
    }

    // Minus zero.
    void EncodeOutOfBand(MqEncoder& coder) {
        m_history = 1;
        for (const unsigned int bit : {1, 0, 0, 0})
            PutBit(coder, bit);
    }

private:
    void PutBit(MqEncoder& coder, unsigned int bit) {
        coder.Encode(m_contexts[m_history], bit);
        m_history = m_history < 256 ? m_history << 1 | bit : ((m_history << 1 | bit) & 511) | 256;
    }

    std::array<MqContext, 512> m_contexts = {};
    unsigned int m_history = 1;
};

// Symbol numbers (A.3): plain bits, each in the context of those before it.
class SymbolIdCoder {
public:
    explicit SymbolIdCoder(int codeLength)
        : m_codeLength(codeLength), m_contexts(std::size_t{1} << codeLength) {}

    void Encode(MqEncoder& coder, std::uint32_t id) {
        unsigned int history = 1;
        for (int bit = m_codeLength - 1; bit >= 0; --bit) {
            const unsigned int value = id >> bit & 1;
            coder.Encode(m_contexts[history], value);
            history = history << 1 | value;
        }
    }

private:
    int m_codeLength;
    std::vector<MqContext> m_contexts;
};

// Template 0 with its adaptive pixels where T.88 suggests them, which makes the context three
// plain runs of neighbours:
//
//       15 14 13 12 11
//    10  9  8  7  6  5  4
//  3  2  1  0  X
constexpr std::int8_t kAdaptivePixels[] = {3, -1, -3, -1, 2, -2, -2, -2};

void EncodeGlyph(MqEncoder& coder, std::span<MqContext> contexts, const Jbig2Glyph& glyph) {
    const auto pixel = [&glyph](std::int64_t x, std::int64_t y) -> unsigned int {
        if (x < 0 || y < 0 || x >= glyph.width || y >= glyph.height)
            return 0;
        return glyph.pixels[y * glyph.width + x];
    };
    for (std::int64_t y = 0; y < glyph.height; ++y) {
        for (std::int64_t x = 0; x < glyph.width; ++x) {
            unsigned int context = 0;
            for (int dx = -2; dx <= 2; ++dx)
                context = context << 1 | pixel(x + dx, y - 2);
            for (int dx = -3; dx <= 3; ++dx)
                context = context << 1 | pixel(x + dx, y - 1);
            for (int dx = -4; dx <= -1; ++dx)
                context = context << 1 | pixel(x + dx, y);
            coder.Encode(contexts[context], pixel(x, y));
        }
    }
}

void PutNumber(Bytes& out, std::uint32_t number) {
    for (const int shift : {24, 16, 8, 0})
        out.push_back(static_cast<std::uint8_t>(number >> shift));
}

void PutSegment(Bytes& out, std::uint32_t number, std::uint8_t type, const Bytes& referredTo,
                const Bytes& data) {
    constexpr std::uint8_t kPage = 1;
    PutNumber(out, number);
    out.push_back(type);
    out.push_back(static_cast<std::uint8_t>(referredTo.size() << 5));
    out.insert(out.end(), referredTo.begin(), referredTo.end());
    out.push_back(kPage);
    PutNumber(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

Bytes Finish(MqEncoder& coder) {
    const Buffer<std::uint8_t> coded = coder.Finish();
    return Bytes(coded.begin(), coded.end());
}

using Symbols = std::vector<const Jbig2Glyph*>;

// By height, which is the order in which a dictionary codes and exports its symbols.
Symbols ByHeight(Symbols symbols) {
    std::ranges::stable_sort(
        symbols, [](const Jbig2Glyph* a, const Jbig2Glyph* b) { return a->height < b->height; });
    return symbols;
}

// `symbols` in their order of coding, after `inputCount` from the dictionaries referred to; one
// export flag for each of both. The contexts of the bitmaps are those left by a dictionary before.
Bytes DictionaryData(const Symbols& symbols, std::uint16_t flags, std::size_t inputCount,
                     const std::vector<bool>& exported, std::vector<MqContext>& contexts) {
    Bytes data = {static_cast<std::uint8_t>(flags >> 8), static_cast<std::uint8_t>(flags)};
    for (const std::int8_t offset : kAdaptivePixels)
        data.push_back(static_cast<std::uint8_t>(offset));
    PutNumber(data, static_cast<std::uint32_t>(std::ranges::count(exported, true)));
    PutNumber(data, static_cast<std::uint32_t>(symbols.size()));

    MqEncoder coder;
    IntegerCoder heights, widths, exports;
    std::int64_t height = 0;
    for (std::size_t i = 0; i < symbols.size();) {
        heights.Encode(coder, symbols[i]->height - height);
        height = symbols[i]->height;
        std::int64_t width = 0;
        for (; i < symbols.size() && symbols[i]->height == height; ++i) {
            widths.Encode(coder, symbols[i]->width - width);
            width = symbols[i]->width;
            EncodeGlyph(coder, contexts, *symbols[i]);
        }
        widths.EncodeOutOfBand(coder);
    }
    // Runs of symbols that are not exported and that are, in turn.
    bool exporting = false;
    std::int64_t run = 0;
    for (std::size_t i = 0; i < inputCount + symbols.size(); ++i) {
        if (exported[i] != exporting) {
            exports.Encode(coder, run);
            exporting = !exporting;
            run = 0;
        }
        ++run;
    }
    exports.Encode(coder, run);
    const Bytes coded = Finish(coder);
    data.insert(data.end(), coded.begin(), coded.end());
    return data;
}

// A glyph on the page: along its strip from its near side, and across the strip to the side of
// the corner by which it is placed.
struct Instance {
    std::int64_t strip, s, t, length;
    std::uint32_t id;
};

// In the order of coding. `idOf` gives each glyph its number among the symbols that the text uses.
std::vector<Instance> Instances(const Jbig2TextPage& page, const Jbig2TextCoding& coding,
                                const std::vector<std::uint32_t>& idOf) {
    const std::int64_t strips = std::int64_t{1} << coding.logStrips;
    const bool right = coding.corner >= 2;
    const bool bottom = coding.corner % 2 == 0;
    std::vector<Instance> instances;
    for (const Jbig2Placement& placement : page.placements) {
        const Jbig2Glyph& glyph = page.glyphs[placement.glyph];
        const std::int64_t x = placement.x, y = placement.y;
        const std::int64_t s = coding.transposed ? y : x;
        const std::int64_t length = coding.transposed ? glyph.height : glyph.width;
        const std::int64_t t = coding.transposed ? (right ? x + glyph.width - 1 : x)
                                                 : (bottom ? y + glyph.height - 1 : y);
        const std::int64_t strip = (t >= 0 ? t : t - strips + 1) / strips * strips;
        instances.push_back({strip, s, t, length, idOf[placement.glyph]});
    }
    std::ranges::stable_sort(instances, [](const Instance& a, const Instance& b) {
        return a.strip != b.strip ? a.strip < b.strip : a.s < b.s;
    });
    return instances;
}

// The region's information and flags, up to its count of instances.
Bytes TextRegionHeader(const Jbig2TextPage& page, const Jbig2TextCoding& coding) {
    const auto flags = static_cast<std::uint16_t>(
        coding.huffman | coding.logStrips << 2 | coding.corner << 4 | coding.combination << 7 |
        coding.blackBackground << 9 | coding.transposed << 6 | (coding.gapOffset & 0x1F) << 10);
    Bytes data;
    for (const std::uint32_t number : {page.width, page.height, 0U, 0U})
        PutNumber(data, number);
    data.push_back(0);  // OR onto the page.
    data.push_back(static_cast<std::uint8_t>(flags >> 8));
    data.push_back(static_cast<std::uint8_t>(flags));
    if (coding.huffman) {
        // First places, gaps and strip steps with the custom tables, in that order.
        data.push_back(0x00);
        data.push_back(0x3F);
    }
    PutNumber(data, static_cast<std::uint32_t>(page.placements.size()));
    return data;
}

int CodeLength(std::size_t symbolCount) {
    return symbolCount <= 1 ? 0 : static_cast<int>(std::bit_width(symbolCount - 1));
}

Bytes TextRegionData(const Jbig2TextPage& page, const Jbig2TextCoding& coding,
                     const std::vector<std::uint32_t>& idOf, std::size_t symbolCount) {
    const std::int64_t strips = std::int64_t{1} << coding.logStrips;
    Bytes data = TextRegionHeader(page, coding);
    const std::vector<Instance> instances = Instances(page, coding, idOf);
    MqEncoder coder;
    IntegerCoder stripSteps, firstSteps, spaces, offsets;
    SymbolIdCoder ids(CodeLength(symbolCount));
    stripSteps.Encode(coder, 0);
    std::int64_t stripT = 0;
    std::int64_t firstS = 0;
    for (std::size_t i = 0; i < instances.size();) {
        const std::int64_t strip = instances[i].strip;
        stripSteps.Encode(coder, (strip - stripT) / strips);
        stripT = strip;
        std::int64_t end = 0;
        for (bool first = true; i < instances.size() && instances[i].strip == strip; ++i) {
            const Instance& instance = instances[i];
            if (first) {
                firstSteps.Encode(coder, instance.s - firstS);
                firstS = instance.s;
                first = false;
            } else {
                spaces.Encode(coder, instance.s - end - coding.gapOffset);
            }
            if (coding.logStrips > 0)
                offsets.Encode(coder, instance.t - strip);
            ids.Encode(coder, instance.id);
            end = instance.s + instance.length - 1;
        }
        spaces.EncodeOutOfBand(coder);
    }
    const Bytes coded = Finish(coder);
    data.insert(data.end(), coded.begin(), coded.end());
    return data;
}

// Bits, the first in the top bit of each byte.
class BitWriter {
public:
    void Put(std::uint64_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            if (m_count % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= static_cast<std::uint8_t>((value >> bit & 1) << (7 - m_count % 8));
            ++m_count;
        }
    }

    void Align() { m_count = (m_count + 7) / 8 * 8; }

    void PutBytes(const Bytes& bytes) {
        Align();
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        m_count += 8 * bytes.size();
    }

    const Bytes& Done() {
        Align();
        return m_bytes;
    }

private:
    Bytes m_bytes;
    std::size_t m_count = 0;
};

// A Huffman table of T.88's kind, its codes assigned to its lines in their order, shortest first.
class HuffmanWriter {
public:
    enum Kind { kPlain, kLower, kUpper, kOutOfBand };
    struct Line {
        int prefixLength;
        int rangeLength;
        std::int64_t low;
        Kind kind = kPlain;
    };

    explicit HuffmanWriter(std::vector<Line> lines) : m_lines(std::move(lines)) {
        std::array<std::uint32_t, 33> count = {};
        for (const Line& line : m_lines)
            ++count[line.prefixLength];
        count[0] = 0;
        std::array<std::uint32_t, 33> next = {};
        for (int length = 1; length <= 32; ++length)
            next[length] = (next[length - 1] + count[length - 1]) * 2;
        for (const Line& line : m_lines)
            m_codes.push_back(line.prefixLength ? next[line.prefixLength]++ : 0);
    }

    void Put(BitWriter& out, std::int64_t value) const {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const Line& line = m_lines[i];
            const std::int64_t top = line.low + (std::int64_t{1} << line.rangeLength);
            if ((line.kind == kPlain && value >= line.low && value < top) ||
                (line.kind == kLower && value <= line.low) ||
                (line.kind == kUpper && value >= line.low)) {
                out.Put(m_codes[i], line.prefixLength);
                out.Put(line.kind == kLower ? line.low - value : value - line.low,
                        line.rangeLength);
                return;
            }
        }
    }

    void PutOutOfBand(BitWriter& out) const {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].kind == kOutOfBand)
                out.Put(m_codes[i], m_lines[i].prefixLength);
        }
    }

private:
    std::vector<Line> m_lines;
    std::vector<std::uint32_t> m_codes;
};

// Standard table B.1, for sizes and runs.
const HuffmanWriter kSizes(
    {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, 32, 65808, HuffmanWriter::kUpper}});

// The custom tables of the Huffman-coded file, for every number but sizes and runs: two lines from
// -256 to 255, the lower and upper ranges, and out of band. Their codes differ, so that a decoder
// that takes one for the other goes wrong.
struct CustomTable {
    int prefixLengths[5];  // The two lines, lower, upper, out of band.

    HuffmanWriter Writer() const {
        return HuffmanWriter({{prefixLengths[0], 8, -256},
                              {prefixLengths[1], 8, 0},
                              {prefixLengths[2], 32, -257, HuffmanWriter::kLower},
                              {prefixLengths[3], 32, 256, HuffmanWriter::kUpper},
                              {prefixLengths[4], 0, 0, HuffmanWriter::kOutOfBand}});
    }

    // A table segment's data.
    Bytes Data() const {
        constexpr std::uint8_t kFlags = 0x01 | (2 - 1) << 1 | (4 - 1) << 4;  // OOB, 2 and 4 bits.
        Bytes data = {kFlags};
        PutNumber(data, static_cast<std::uint32_t>(-256));
        PutNumber(data, 256);
        BitWriter lines;
        for (int i = 0; i < 2; ++i) {
            lines.Put(static_cast<std::uint64_t>(prefixLengths[i]), 2);
            lines.Put(8, 4);
        }
        for (int i = 2; i < 5; ++i)
            lines.Put(static_cast<std::uint64_t>(prefixLengths[i]), 2);
        const Bytes& bits = lines.Done();
        data.insert(data.end(), bits.begin(), bits.end());
        return data;
    }
};

constexpr CustomTable kEven = {{2, 2, 3, 3, 2}};
constexpr CustomTable kSkewed = {{3, 1, 3, 3, 3}};
const HuffmanWriter kHeights = kEven.Writer();
const HuffmanWriter kWidths = kSkewed.Writer();
const HuffmanWriter kFirstPlaces = kEven.Writer();
const HuffmanWriter kGaps = kSkewed.Writer();
const HuffmanWriter kStripSteps = kEven.Writer();

// Heights and widths with the custom table, each height class's pixels uncompressed.
Bytes HuffmanDictionaryData(const Symbols& symbols) {
    constexpr std::uint16_t kFlags = 0x0001 | 3 << 2 | 3 << 4;
    Bytes data = {kFlags >> 8, kFlags & 0xFF};
    PutNumber(data, static_cast<std::uint32_t>(symbols.size()));
    PutNumber(data, static_cast<std::uint32_t>(symbols.size()));
    BitWriter out;
    std::int64_t height = 0;
    for (std::size_t i = 0; i < symbols.size();) {
        kHeights.Put(out, symbols[i]->height - height);
        height = symbols[i]->height;
        std::int64_t width = 0;
        const std::size_t first = i;
        std::uint32_t total = 0;
        for (; i < symbols.size() && symbols[i]->height == height; ++i) {
            kWidths.Put(out, symbols[i]->width - width);
            width = symbols[i]->width;
            total += symbols[i]->width;
        }
        kWidths.PutOutOfBand(out);
        kSizes.Put(out, 0);  // Uncompressed.
        const std::size_t rowSize = (total + 7) / 8;
        Bytes rows(rowSize * height);
        std::uint32_t x = 0;
        for (std::size_t j = first; j < i; ++j) {
            const Jbig2Glyph& glyph = *symbols[j];
            for (std::uint32_t y = 0; y < glyph.height; ++y) {
                for (std::uint32_t column = 0; column < glyph.width; ++column) {
                    const std::uint32_t at = x + column;
                    rows[y * rowSize + at / 8] |= static_cast<std::uint8_t>(
                        glyph.pixels[y * glyph.width + column] << (7 - at % 8));
                }
            }
            x += glyph.width;
        }
        out.PutBytes(rows);
    }
    kSizes.Put(out, 0);
    kSizes.Put(out, static_cast<std::int64_t>(symbols.size()));
    const Bytes& bits = out.Done();
    data.insert(data.end(), bits.begin(), bits.end());
    return data;
}

Bytes HuffmanTextRegionData(const Jbig2TextPage& page, const Jbig2TextCoding& coding,
                            const std::vector<std::uint32_t>& idOf, std::size_t symbolCount) {
    const std::int64_t strips = std::int64_t{1} << coding.logStrips;
    Bytes data = TextRegionHeader(page, coding);
    BitWriter out;
    // Every run code has six bits, so run code i is i itself. Every symbol's code has the same
    // length, given once and then repeated three to six times at a go.
    constexpr int kRunCodes = 35;
    constexpr int kRunCodeLength = 6;
    constexpr int kRepeatLast = 32;
    for (int i = 0; i < kRunCodes; ++i)
        out.Put(kRunCodeLength, 4);
    const int codeLength = std::max(CodeLength(symbolCount), 1);
    std::size_t left = symbolCount;
    out.Put(static_cast<std::uint64_t>(codeLength), kRunCodeLength);
    --left;
    while (left > 0) {
        if (left >= 3) {
            const std::size_t repeat = std::min<std::size_t>(left, 6);
            out.Put(kRepeatLast, kRunCodeLength);
            out.Put(repeat - 3, 2);
            left -= repeat;
        } else {
            out.Put(static_cast<std::uint64_t>(codeLength), kRunCodeLength);
            --left;
        }
    }
    out.Align();

    const std::vector<Instance> instances = Instances(page, coding, idOf);
    kStripSteps.Put(out, 0);
    std::int64_t stripT = 0;
    std::int64_t firstS = 0;
    for (std::size_t i = 0; i < instances.size();) {
        const std::int64_t strip = instances[i].strip;
        kStripSteps.Put(out, (strip - stripT) / strips);
        stripT = strip;
        std::int64_t end = 0;
        for (bool first = true; i < instances.size() && instances[i].strip == strip; ++i) {
            const Instance& instance = instances[i];
            if (first) {
                kFirstPlaces.Put(out, instance.s - firstS);
                firstS = instance.s;
                first = false;
            } else {
                kGaps.Put(out, instance.s - end - coding.gapOffset);
            }
            out.Put(static_cast<std::uint64_t>(instance.t - strip), coding.logStrips);
            out.Put(instance.id, codeLength);
            end = instance.s + instance.length - 1;
        }
        kGaps.PutOutOfBand(out);
    }
    const Bytes& bits = out.Done();
    data.insert(data.end(), bits.begin(), bits.end());
    return data;
}

// Symbols that no text uses, to leave out of what the second dictionary exports.
std::vector<Jbig2Glyph> MakeDecoys(std::size_t count) {
    std::vector<Jbig2Glyph> decoys;
    for (std::uint32_t i = 0; i < count; ++i) {
        Jbig2Glyph box = {5 + i % 7, 9 + i % 13, {}};
        box.pixels.assign(std::size_t{box.width} * box.height, 1);
        decoys.push_back(std::move(box));
    }
    return decoys;
}

}  // namespace

std::vector<std::uint8_t> WriteJbig2TextFile(const Jbig2TextPage& page,
                                             const Jbig2TextCoding& coding) {
    enum : std::uint8_t {
        kDictionary = 0,
        kText = 6,
        kPageInformation = 48,
        kEndOfPage = 49,
        kEndOfFile = 51
    };
    constexpr std::uint16_t kUsesContexts = 0x0100;
    constexpr std::uint16_t kKeepsContexts = 0x0200;
    Bytes file = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01};
    PutNumber(file, 1);  // One page.
    Bytes information;
    for (const std::uint32_t number : {page.width, page.height, 0U, 0U})
        PutNumber(information, number);
    information.insert(information.end(), {0x00, 0x00, 0x00});  // White, OR, no stripes.
    std::uint32_t segment = 0;
    PutSegment(file, segment++, kPageInformation, {}, information);

    Symbols glyphs;
    for (const Jbig2Glyph& glyph : page.glyphs)
        glyphs.push_back(&glyph);
    std::vector<MqContext> contexts(1 << 16);
    Symbols usable;
    enum : std::uint8_t { kTable = 53 };
    if (coding.huffman) {
        // Heights and widths for the dictionary; first places, gaps and strip steps for the text.
        for (const CustomTable& table : {kEven, kSkewed, kEven, kSkewed, kEven})
            PutSegment(file, segment++, kTable, {}, table.Data());
        usable = ByHeight(glyphs);
        PutSegment(file, segment, kDictionary, {1, 2}, HuffmanDictionaryData(usable));
        std::vector<std::uint32_t> idOf(page.glyphs.size());
        for (std::uint32_t i = 0; i < usable.size(); ++i)
            idOf[usable[i] - page.glyphs.data()] = i;
        PutSegment(file, segment + 1, kText, {static_cast<std::uint8_t>(segment), 3, 4, 5},
                   HuffmanTextRegionData(page, coding, idOf, usable.size()));
        PutSegment(file, segment + 2, kEndOfPage, {}, {});
        PutSegment(file, segment + 3, kEndOfFile, {}, {});
        return file;
    }
    if (!coding.twoDictionaries) {
        usable = ByHeight(glyphs);
        PutSegment(file, segment++, kDictionary, {},
                   DictionaryData(usable, 0, 0, std::vector<bool>(usable.size(), true), contexts));
    } else {
        const std::size_t half = glyphs.size() / 2;
        const std::vector<Jbig2Glyph> decoys = MakeDecoys(half + 1);
        Symbols first;
        for (std::size_t i = 0; i <= half; ++i) {
            first.push_back(&decoys[i]);
            if (i < half)
                first.push_back(glyphs[i]);
        }
        first = ByHeight(first);
        PutSegment(file, segment++, kDictionary, {},
                   DictionaryData(first, kKeepsContexts, 0, std::vector<bool>(first.size(), true),
                                  contexts));
        const Symbols second = ByHeight(Symbols(glyphs.begin() + half, glyphs.end()));
        std::vector<bool> exported;
        for (const Jbig2Glyph* symbol : first) {
            const bool isGlyph = std::ranges::none_of(
                decoys, [symbol](const Jbig2Glyph& decoy) { return &decoy == symbol; });
            exported.push_back(isGlyph);
            if (isGlyph)
                usable.push_back(symbol);
        }
        exported.resize(first.size() + second.size(), true);
        usable.insert(usable.end(), second.begin(), second.end());
        PutSegment(file, segment, kDictionary, {static_cast<std::uint8_t>(segment - 1)},
                   DictionaryData(second, kUsesContexts, first.size(), exported, contexts));
        ++segment;
    }
    std::vector<std::uint32_t> idOf(page.glyphs.size());
    for (std::uint32_t i = 0; i < usable.size(); ++i)
        idOf[usable[i] - page.glyphs.data()] = i;
    PutSegment(file, segment, kText, {static_cast<std::uint8_t>(segment - 1)},
               TextRegionData(page, coding, idOf, usable.size()));
    ++segment;
    PutSegment(file, segment++, kEndOfPage, {}, {});
    PutSegment(file, segment, kEndOfFile, {}, {});
    return file;
}

std::vector<std::uint8_t> DrawJbig2TextPage(const Jbig2TextPage& page,
                                            const Jbig2TextCoding& coding) {
    std::vector<std::uint8_t> pixels(std::size_t{page.width} * page.height, coding.blackBackground);
    for (const Jbig2Placement& placement : page.placements) {
        const Jbig2Glyph& glyph = page.glyphs[placement.glyph];
        for (std::int64_t y = 0; y < glyph.height; ++y) {
            for (std::int64_t x = 0; x < glyph.width; ++x) {
                const std::int64_t pageX = placement.x + x;
                const std::int64_t pageY = placement.y + y;
                if (pageX < 0 || pageY < 0 || pageX >= page.width || pageY >= page.height)
                    continue;
                std::uint8_t& pixel = pixels[pageY * page.width + pageX];
                const std::uint8_t ink = glyph.pixels[y * glyph.width + x];
                switch (coding.combination) {
                    case 0:
                        pixel |= ink;
                        break;
                    case 1:
                        pixel &= ink;
                        break;
                    case 2:
                        pixel ^= ink;
                        break;
                    default:
                        pixel = 1 ^ pixel ^ ink;
                        break;
                }
            }
        }
    }
    return pixels;
}

Jbig2TextPage MakeJbig2TextPage(std::uint32_t width, std::uint32_t height, unsigned int seed) {
    constexpr int kGlyphs = 70;
    constexpr int kXHeight = 17;
    constexpr int kAscent = 25;
    constexpr int kDescent = 8;
    constexpr int kLineHeight = 42;
    std::mt19937 random(seed);
    const auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };

    // Half an inch, or less on a small page.
    const int kMargin =
        static_cast<int>(std::min<std::uint32_t>(150, std::min(width, height) / 10));
    Jbig2TextPage page = {width, height, {}, {}};
    std::vector<int> baselineOffsets;  // From the top of each glyph to its baseline.
    for (int i = 0; i < kGlyphs; ++i) {
        const int kind = uniform(0, 3);  // Short, tall, descending, short.
        const int above = kind == 1 ? kAscent : kXHeight;
        const int glyphHeight = above + (kind == 2 ? kDescent : 0);
        Jbig2Glyph glyph = {static_cast<std::uint32_t>(uniform(8, 22)),
                            static_cast<std::uint32_t>(glyphHeight),
                            {}};
        glyph.pixels.assign(std::size_t{glyph.width} * glyph.height, 0);
        // A few thick strokes from edge to edge.
        for (int stroke = uniform(2, 4); stroke > 0; --stroke) {
            const double x0 = uniform(0, glyph.width - 1), y0 = uniform(0, glyph.height - 1);
            const double x1 = uniform(0, glyph.width - 1), y1 = uniform(0, glyph.height - 1);
            const int thickness = uniform(2, 3);
            for (int step = 0; step <= 64; ++step) {
                const double x = x0 + (x1 - x0) * step / 64, y = y0 + (y1 - y0) * step / 64;
                for (int dy = 0; dy < thickness; ++dy) {
                    for (int dx = 0; dx < thickness; ++dx) {
                        const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                        if (px < static_cast<int>(glyph.width) &&
                            py < static_cast<int>(glyph.height))
                            glyph.pixels[py * glyph.width + px] = 1;
                    }
                }
            }
        }
        page.glyphs.push_back(std::move(glyph));
        baselineOffsets.push_back(above);
    }

    for (int top = kMargin; top + kLineHeight <= static_cast<int>(height) - kMargin;
         top += kLineHeight) {
        const int baseline = top + kAscent;
        int x = kMargin;
        while (true) {
            const int letters = uniform(1, 9);
            int wordEnd = x;
            std::vector<Jbig2Placement> word;
            for (int i = 0; i < letters; ++i) {
                const auto glyph = static_cast<std::uint32_t>(uniform(0, kGlyphs - 1));
                word.push_back({glyph, wordEnd, baseline - baselineOffsets[glyph]});
                wordEnd += static_cast<int>(page.glyphs[glyph].width) + 2;
            }
            if (wordEnd > static_cast<int>(width) - kMargin)
                break;
            page.placements.insert(page.placements.end(), word.begin(), word.end());
            x = wordEnd + 12;
        }
    }
    return page;
}

}  // namespace tessel::test
