#include "codec/jbig2/mmr.h"

#include <algorithm>
#include <array>
#include <limits>

#include "codec/jbig2/bit_reader.h"
#include "foundation/buffer.h"

namespace tessel {
namespace {

// A code of a run length (ITU-T T.4, tables 2 and 3).
struct RunCode {
    std::uint16_t bits;
    std::uint8_t length;
    std::uint16_t run;
};

constexpr RunCode kWhiteCodes[] = {
    {0x35, 8, 0},    {0x07, 6, 1},    {0x07, 4, 2},    {0x08, 4, 3},    {0x0B, 4, 4},
    {0x0C, 4, 5},    {0x0E, 4, 6},    {0x0F, 4, 7},    {0x13, 5, 8},    {0x14, 5, 9},
    {0x07, 5, 10},   {0x08, 5, 11},   {0x08, 6, 12},   {0x03, 6, 13},   {0x34, 6, 14},
    {0x35, 6, 15},   {0x2A, 6, 16},   {0x2B, 6, 17},   {0x27, 7, 18},   {0x0C, 7, 19},
    {0x08, 7, 20},   {0x17, 7, 21},   {0x03, 7, 22},   {0x04, 7, 23},   {0x28, 7, 24},
    {0x2B, 7, 25},   {0x13, 7, 26},   {0x24, 7, 27},   {0x18, 7, 28},   {0x02, 8, 29},
    {0x03, 8, 30},   {0x1A, 8, 31},   {0x1B, 8, 32},   {0x12, 8, 33},   {0x13, 8, 34},
    {0x14, 8, 35},   {0x15, 8, 36},   {0x16, 8, 37},   {0x17, 8, 38},   {0x28, 8, 39},
    {0x29, 8, 40},   {0x2A, 8, 41},   {0x2B, 8, 42},   {0x2C, 8, 43},   {0x2D, 8, 44},
    {0x04, 8, 45},   {0x05, 8, 46},   {0x0A, 8, 47},   {0x0B, 8, 48},   {0x52, 8, 49},
    {0x53, 8, 50},   {0x54, 8, 51},   {0x55, 8, 52},   {0x24, 8, 53},   {0x25, 8, 54},
    {0x58, 8, 55},   {0x59, 8, 56},   {0x5A, 8, 57},   {0x5B, 8, 58},   {0x4A, 8, 59},
    {0x4B, 8, 60},   {0x32, 8, 61},   {0x33, 8, 62},   {0x34, 8, 63},   {0x1B, 5, 64},
    {0x12, 5, 128},  {0x17, 6, 192},  {0x37, 7, 256},  {0x36, 8, 320},  {0x37, 8, 384},
    {0x64, 8, 448},  {0x65, 8, 512},  {0x68, 8, 576},  {0x67, 8, 640},  {0xCC, 9, 704},
    {0xCD, 9, 768},  {0xD2, 9, 832},  {0xD3, 9, 896},  {0xD4, 9, 960},  {0xD5, 9, 1024},
    {0xD6, 9, 1088}, {0xD7, 9, 1152}, {0xD8, 9, 1216}, {0xD9, 9, 1280}, {0xDA, 9, 1344},
    {0xDB, 9, 1408}, {0x98, 9, 1472}, {0x99, 9, 1536}, {0x9A, 9, 1600}, {0x18, 6, 1664},
    {0x9B, 9, 1728},
};

constexpr RunCode kBlackCodes[] = {
    {0x37, 10, 0},    {0x02, 3, 1},     {0x03, 2, 2},     {0x02, 2, 3},     {0x03, 3, 4},
    {0x03, 4, 5},     {0x02, 4, 6},     {0x03, 5, 7},     {0x05, 6, 8},     {0x04, 6, 9},
    {0x04, 7, 10},    {0x05, 7, 11},    {0x07, 7, 12},    {0x04, 8, 13},    {0x07, 8, 14},
    {0x18, 9, 15},    {0x17, 10, 16},   {0x18, 10, 17},   {0x08, 10, 18},   {0x67, 11, 19},
    {0x68, 11, 20},   {0x6C, 11, 21},   {0x37, 11, 22},   {0x28, 11, 23},   {0x17, 11, 24},
    {0x18, 11, 25},   {0xCA, 12, 26},   {0xCB, 12, 27},   {0xCC, 12, 28},   {0xCD, 12, 29},
    {0x68, 12, 30},   {0x69, 12, 31},   {0x6A, 12, 32},   {0x6B, 12, 33},   {0xD2, 12, 34},
    {0xD3, 12, 35},   {0xD4, 12, 36},   {0xD5, 12, 37},   {0xD6, 12, 38},   {0xD7, 12, 39},
    {0x6C, 12, 40},   {0x6D, 12, 41},   {0xDA, 12, 42},   {0xDB, 12, 43},   {0x54, 12, 44},
    {0x55, 12, 45},   {0x56, 12, 46},   {0x57, 12, 47},   {0x64, 12, 48},   {0x65, 12, 49},
    {0x52, 12, 50},   {0x53, 12, 51},   {0x24, 12, 52},   {0x37, 12, 53},   {0x38, 12, 54},
    {0x27, 12, 55},   {0x28, 12, 56},   {0x58, 12, 57},   {0x59, 12, 58},   {0x2B, 12, 59},
    {0x2C, 12, 60},   {0x5A, 12, 61},   {0x66, 12, 62},   {0x67, 12, 63},   {0x0F, 10, 64},
    {0xC8, 12, 128},  {0xC9, 12, 192},  {0x5B, 12, 256},  {0x33, 12, 320},  {0x34, 12, 384},
    {0x35, 12, 448},  {0x6C, 13, 512},  {0x6D, 13, 576},  {0x4A, 13, 640},  {0x4B, 13, 704},
    {0x4C, 13, 768},  {0x4D, 13, 832},  {0x72, 13, 896},  {0x73, 13, 960},  {0x74, 13, 1024},
    {0x75, 13, 1088}, {0x76, 13, 1152}, {0x77, 13, 1216}, {0x52, 13, 1280}, {0x53, 13, 1344},
    {0x54, 13, 1408}, {0x55, 13, 1472}, {0x5A, 13, 1536}, {0x5B, 13, 1600}, {0x64, 13, 1664},
    {0x65, 13, 1728},
};

// The long make-up codes that both colours share.
constexpr RunCode kLongCodes[] = {
    {0x08, 11, 1792}, {0x0C, 11, 1856}, {0x0D, 11, 1920}, {0x12, 12, 1984}, {0x13, 12, 2048},
    {0x14, 12, 2112}, {0x15, 12, 2176}, {0x16, 12, 2240}, {0x17, 12, 2304}, {0x1C, 12, 2368},
    {0x1D, 12, 2432}, {0x1E, 12, 2496}, {0x1F, 12, 2560},
};

// Codes up to 64 end a run; longer ones are followed by more.
constexpr std::uint16_t kLeastMakeUp = 64;

// What the next `Bits` bits begin with; a length of 0 where they begin no code.
struct RunEntry {
    std::uint16_t run;
    std::uint8_t length;
};

template <int Bits, std::size_t Count>
consteval std::array<RunEntry, 1 << Bits> MakeRunTable(const RunCode (&codes)[Count]) {
    std::array<RunEntry, 1 << Bits> table{};
    const auto put = [&table](const RunCode& code) {
        const int free = Bits - code.length;
        for (unsigned int tail = 0; tail < 1U << free; ++tail) {
            RunEntry& entry = table[code.bits << free | tail];
            if (entry.length != 0)
                throw "one code begins another";  // Stops the compilation.
            entry = {code.run, code.length};
        }
    };
    for (const RunCode& code : codes)
        put(code);
    for (const RunCode& code : kLongCodes)
        put(code);
    return table;
}

constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr auto kWhiteRuns = MakeRunTable<kWhiteBits>(kWhiteCodes);
constexpr auto kBlackRuns = MakeRunTable<kBlackBits>(kBlackCodes);

// The codes of the coding modes (ITU-T T.4, table 4), looked up by their first seven bits.
enum class Mode : std::uint8_t { None, Pass, Horizontal, Vertical, Extension };

struct ModeEntry {
    Mode mode;
    std::uint8_t length;
    std::int8_t shift;  // Of a1 from b1, in vertical mode.
};

constexpr int kModeBits = 7;

consteval std::array<ModeEntry, 1 << kModeBits> MakeModeTable() {
    struct Code {
        std::uint8_t bits;
        ModeEntry entry;
    };
    constexpr Code kCodes[] = {
        {0b1, {Mode::Vertical, 1, 0}},        {0b011, {Mode::Vertical, 3, 1}},
        {0b010, {Mode::Vertical, 3, -1}},     {0b000011, {Mode::Vertical, 6, 2}},
        {0b000010, {Mode::Vertical, 6, -2}},  {0b0000011, {Mode::Vertical, 7, 3}},
        {0b0000010, {Mode::Vertical, 7, -3}}, {0b001, {Mode::Horizontal, 3, 0}},
        {0b0001, {Mode::Pass, 4, 0}},         {0b0000001, {Mode::Extension, 7, 0}},
    };
    std::array<ModeEntry, 1 << kModeBits> table{};
    for (const Code& code : kCodes) {
        const int free = kModeBits - code.entry.length;
        for (unsigned int tail = 0; tail < 1U << free; ++tail)
            table[code.bits << free | tail] = code.entry;
    }
    return table;
}

constexpr auto kModes = MakeModeTable();

// An end-of-line code; two of them end the block.
constexpr int kEndOfLineBits = 12;
constexpr std::uint32_t kEndOfLine = 0x001;
constexpr std::uint32_t kEndOfBlock = kEndOfLine << kEndOfLineBits | kEndOfLine;

// Guards the sums of positions and shifts.
constexpr std::uint32_t kWidest = std::numeric_limits<std::int32_t>::max() / 2;

// A reference row ends with this many copies of the width, so that b1 and b2 always exist.
constexpr std::size_t kEndCopies = 3;

void SetBits(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
    if (from >= to)
        return;
    std::uint32_t first = from / 8;
    const std::uint32_t last = (to - 1) / 8;
    const std::uint8_t head = 0xFF >> (from % 8);
    const std::uint8_t tail = static_cast<std::uint8_t>(0xFF << (7 - (to - 1) % 8));
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first++] |= head;
    std::fill(row + first, row + last, 0xFF);
    row[last] |= tail;
}

// A row is done, the block has ended, the data have run out, or they are wrong.
enum class Step { Go, End, Out, Fail };

class MmrDecoder {
public:
    MmrDecoder(std::span<const std::uint8_t> data, const MmrRows& rows)
        : m_in(data), m_size(data.size()), m_rows(rows) {}

    std::optional<std::size_t> Decode() {
        if (m_rows.width > kWidest)
            return std::nullopt;
        // A row has no more changes than pixels, nor than the bits that code them.
        const std::uint64_t room =
            std::min<std::uint64_t>(m_rows.width + std::uint64_t{1}, m_in.BitsLeft() + 64) +
            kEndCopies;
        m_reference = Buffer<std::uint32_t>::Allocate(room);
        m_coding = Buffer<std::uint32_t>::Allocate(room);
        if (!m_reference || !m_coding)
            return std::nullopt;
        // Above the first row lies a white one.
        std::fill_n(m_reference.data(), kEndCopies, m_rows.width);

        for (std::uint32_t y = 0; y < m_rows.height; ++y) {
            const Step step = DecodeRow();
            if (step == Step::Fail)
                return std::nullopt;
            if (step == Step::End)
                return m_in.BytesUsed();
            if (step == Step::Out)
                return m_size;
            Draw(m_rows.first + y * m_rows.pitch);
            std::swap(m_reference, m_coding);
            std::fill_n(m_reference.data() + m_changes, kEndCopies, m_rows.width);
        }
        if (m_in.Peek(kEndOfLineBits) == kEndOfLine)
            SkipEndOfBlock();
        return m_in.BytesUsed();
    }

private:
    void SkipEndOfBlock() {
        m_in.Skip(m_in.Peek(2 * kEndOfLineBits) == kEndOfBlock ? 2 * kEndOfLineBits
                                                               : kEndOfLineBits);
    }

    // Where the data run out, or leave a code unfinished, the region ends; elsewhere a code that
    // does not belong is a failure.
    Step Stop(int codeBits = 0) const {
        return m_in.Overran() || m_in.BitsLeft() < std::uint64_t(codeBits) ? Step::Out : Step::Fail;
    }

    Step DecodeRow() {
        m_changes = 0;
        std::int64_t a0 = -1;
        unsigned int colour = 0;
        std::size_t b = 0;
        while (a0 < m_rows.width) {
            if (m_in.Overran())
                return Step::Out;
            // b1 is the first change right of a0 to the colour opposite a0's; the reference row's
            // changes alternate, to black at even places and back at odd ones.
            while (b > 0 && m_reference[b - 1] > a0)
                --b;
            while (m_reference[b] <= a0)
                ++b;
            b += (b & 1) != colour;
            const std::uint32_t b1 = m_reference[b];
            const std::uint32_t b2 = m_reference[b + 1];

            const ModeEntry entry = kModes[m_in.Peek(kModeBits)];
            m_in.Skip(entry.length);
            switch (entry.mode) {
                case Mode::Pass:
                    a0 = b2;
                    break;
                case Mode::Horizontal: {
                    const std::uint32_t start = a0 < 0 ? 0 : static_cast<std::uint32_t>(a0);
                    std::uint32_t a1 = 0;
                    std::uint32_t a2 = 0;
                    if (Step step = ReadRun(colour, start, a1); step != Step::Go)
                        return step;
                    if (Step step = ReadRun(colour ^ 1, a1, a2); step != Step::Go)
                        return step;
                    if (!Push(a1) || !Push(a2))
                        return Step::Fail;
                    a0 = a2;
                    break;
                }
                case Mode::Vertical: {
                    const std::int64_t a1 = std::int64_t{b1} + entry.shift;
                    if (a1 < std::max<std::int64_t>(a0, 0) || a1 > m_rows.width)
                        return Stop();
                    if (!Push(static_cast<std::uint32_t>(a1)))
                        return Step::Fail;
                    a0 = a1;
                    colour ^= 1;
                    break;
                }
                case Mode::Extension:
                    return Step::Fail;
                case Mode::None:
                    // An end of line, which comes only in the pair that ends the block.
                    if (m_in.Peek(kEndOfLineBits) != kEndOfLine)
                        return Stop(kEndOfLineBits);
                    SkipEndOfBlock();
                    return Step::End;
            }
        }
        // A row finished with bits made up past the end is not in the data.
        return m_in.Overran() ? Step::Out : Step::Go;
    }

    // The end of a run of `colour` that begins at `from`.
    Step ReadRun(unsigned int colour, std::uint32_t from, std::uint32_t& to) {
        const int bits = colour ? kBlackBits : kWhiteBits;
        const RunEntry* table = colour ? kBlackRuns.data() : kWhiteRuns.data();
        to = from;
        for (;;) {
            const RunEntry entry = table[m_in.Peek(bits)];
            if (entry.length == 0)
                return Stop(bits);
            m_in.Skip(entry.length);
            if (entry.run > m_rows.width - to)
                return Stop();
            to += entry.run;
            if (entry.run < kLeastMakeUp)
                return Step::Go;
        }
    }

    // A change where the last one was undoes it: a run of no pixels.
    bool Push(std::uint32_t change) {
        if (m_changes > 0 && m_coding[m_changes - 1] == change) {
            --m_changes;
            return true;
        }
        if (m_changes + kEndCopies >= m_coding.size())
            return false;
        m_coding[m_changes++] = change;
        return true;
    }

    void Draw(std::uint8_t* row) const {
        for (std::size_t i = 0; i < m_changes; i += 2)
            SetBits(row, m_coding[i], i + 1 < m_changes ? m_coding[i + 1] : m_rows.width);
    }

    BitReader m_in;
    std::size_t m_size;
    MmrRows m_rows;
    Buffer<std::uint32_t> m_reference;
    Buffer<std::uint32_t> m_coding;
    std::size_t m_changes = 0;
};

}  // namespace

std::optional<std::size_t> DecodeMmr(std::span<const std::uint8_t> data, const MmrRows& rows) {
    return MmrDecoder(data, rows).Decode();
}

}  // namespace tessel
