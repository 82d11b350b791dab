#include "codec/jpeg_survey.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "codec/byte_order.h"
#include "foundation/byte_cursor.h"

namespace tessel {
namespace {

// Markers, by the names that ITU-T T.81 gives them.
constexpr std::uint8_t kPrefix = 0xFF;
constexpr std::uint8_t kStuffed = 0x00;
constexpr std::uint8_t kTem = 0x01;
constexpr std::uint8_t kRst0 = 0xD0;
constexpr std::uint8_t kRst7 = 0xD7;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::uint8_t kSof15 = 0xCF;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kJpg = 0xC8;
constexpr std::uint8_t kDac = 0xCC;
// The frames of arithmetic coding.
constexpr std::uint8_t kFirstArithmeticSof = 0xC9;

constexpr std::size_t kWordBytes = 2;
constexpr int kBlockSide = 8;
// libjpeg's limit.
constexpr std::size_t kMaxComponents = 10;
// Enough for the largest frame and scan headers that libjpeg accepts.
constexpr std::size_t kHeaderBytes = 8 + 3 * kMaxComponents;
// A Huffman code of one bit and 14 more bits can end the blocks of a run of 32767: no scan covers
// more than about 17,500 blocks a byte. This allows nearly four times as many.
constexpr double kMostBlocksPerByte = 1 << 16;

bool IsFrame(std::uint8_t marker) {
    return marker >= kSof0 && marker <= kSof15 && marker != kDht && marker != kJpg &&
           marker != kDac;
}

bool StandsAlone(std::uint8_t marker) {
    return marker == kTem || marker == kSoi || (marker >= kRst0 && marker <= kRst7);
}

struct Component {
    std::uint8_t id;
    int h;
    int v;
};

class Surveyor {
public:
    explicit Surveyor(FileSource& source) : m_source(source) {}

    JpegSurvey Run() {
        const JpegSurvey whole = {m_source.Size(), true};
        std::array<std::uint8_t, kWordBytes> start;
        if (!m_source.ReadAt(0, start) || start[0] != kPrefix || start[1] != kSoi)
            return whole;
        JpegSurvey survey = {m_source.Size(), false};
        std::uint64_t offset = kWordBytes;
        while (true) {
            const std::uint64_t markerStart = FindMarker(offset);
            const std::optional<std::uint8_t> marker = MarkerAt(markerStart, offset);
            if (!marker || *marker == kEoi)
                break;
            if (StandsAlone(*marker))
                continue;
            std::array<std::uint8_t, kWordBytes> word;
            if (!m_source.ReadAt(offset, word))
                break;
            const std::uint64_t body = offset;
            offset += BigEndian(word);
            if (IsFrame(*marker) && !ReadFrame(*marker, body))
                break;
            if (*marker != kSos)
                continue;
            std::optional<double> blocks = ScanBlocks(body);
            if (!blocks)
                break;
            const std::uint64_t dataEnd = FindMarker(offset);
            const double bytes = static_cast<double>(dataEnd - std::min(offset, dataEnd));
            if (!m_isArithmetic && bytes * kMostBlocksPerByte < *blocks) {
                survey.usableSize = markerStart;
                break;
            }
            survey.hasScans = true;
            offset = dataEnd;
        }
        return m_source.HasFailed() ? whole : survey;
    }

private:
    // Reads through a window, so that entropy-coded data are searched quickly.
    std::span<const std::uint8_t> WindowAt(std::uint64_t offset) {
        const std::span<std::uint8_t> whole = m_source.Bytes();
        if (!whole.empty())
            return offset < whole.size() ? whole.subspan(offset) : std::span<std::uint8_t>();
        if (offset < m_windowStart || offset >= m_windowStart + m_windowSize) {
            m_windowStart = offset;
            m_windowSize = std::min<std::uint64_t>(
                m_window.size(), m_source.Size() - std::min(offset, m_source.Size()));
            if (!m_source.ReadAt(offset, std::span(m_window).first(m_windowSize)))
                m_windowSize = 0;
        }
        return std::span(m_window).subspan(offset - m_windowStart,
                                           m_windowStart + m_windowSize - offset);
    }

    std::optional<std::uint8_t> ByteAt(std::uint64_t offset) {
        const auto window = WindowAt(offset);
        return window.empty() ? std::nullopt : std::optional(window.front());
    }

    // Where the next marker other than a restart begins, as libjpeg looks for it: behind stuffed
    // and fill bytes. The size of the file when there is none.
    std::uint64_t FindMarker(std::uint64_t offset) {
        while (true) {
            const auto window = WindowAt(offset);
            if (window.empty())
                return m_source.Size();
            const void* found = std::memchr(window.data(), kPrefix, window.size());
            if (!found) {
                offset += window.size();
                continue;
            }
            const std::uint64_t prefix =
                offset + (static_cast<const std::uint8_t*>(found) - window.data());
            std::uint64_t code = prefix + 1;
            std::optional<std::uint8_t> marker = ByteAt(code);
            while (marker == kPrefix)
                marker = ByteAt(++code);
            if (!marker)
                return m_source.Size();
            if (*marker != kStuffed && (*marker < kRst0 || *marker > kRst7))
                return prefix;
            offset = code + 1;
        }
    }

    // The code of the marker that begins at `prefix`; `offset` is left behind it.
    std::optional<std::uint8_t> MarkerAt(std::uint64_t prefix, std::uint64_t& offset) {
        offset = prefix + 1;
        std::optional<std::uint8_t> marker = ByteAt(offset);
        while (marker == kPrefix)
            marker = ByteAt(++offset);
        ++offset;
        return marker;
    }

    bool ReadFrame(std::uint8_t marker, std::uint64_t body) {
        std::array<std::uint8_t, kHeaderBytes> bytes = {};
        if (!ReadHeader(body, bytes))
            return false;
        ByteCursor fields(bytes);
        fields.Skip(kWordBytes + 1);  // The length and the precision.
        m_height = BigEndian(fields.Take(kWordBytes));
        m_width = BigEndian(fields.Take(kWordBytes));
        m_count = std::min<std::size_t>(fields.U8(), kMaxComponents);
        for (std::size_t i = 0; i < m_count; ++i) {
            const std::uint8_t id = fields.U8();
            const std::uint8_t factors = fields.U8();
            fields.Skip(1);  // The quantisation table.
            m_components[i] = {id, std::max(factors >> 4, 1), std::max(factors & 0x0F, 1)};
            m_maxH = std::max(m_maxH, m_components[i].h);
            m_maxV = std::max(m_maxV, m_components[i].v);
        }
        m_isArithmetic = marker >= kFirstArithmeticSof;
        m_hasFrame = true;
        return true;
    }

    // How many blocks the scan covers; none before a frame.
    std::optional<double> ScanBlocks(std::uint64_t body) {
        std::array<std::uint8_t, kHeaderBytes> bytes = {};
        if (!m_hasFrame || !ReadHeader(body, bytes))
            return std::nullopt;
        ByteCursor fields(bytes);
        fields.Skip(kWordBytes);
        const std::size_t count = std::min<std::size_t>(fields.U8(), kMaxComponents);
        double blocks = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t id = fields.U8();
            fields.Skip(1);  // The tables.
            const auto end = m_components.begin() + m_count;
            const auto component = std::find_if(m_components.begin(), end,
                                                [id](const Component& c) { return c.id == id; });
            if (component != end)
                blocks +=
                    Blocks(m_width, component->h, m_maxH) * Blocks(m_height, component->v, m_maxV);
        }
        return blocks;
    }

    // Of a component along one side of the picture.
    static double Blocks(double side, int factor, int maxFactor) {
        return std::ceil(std::ceil(side * factor / maxFactor) / kBlockSide);
    }

    // As much of a segment as there is, up to the buffer's size.
    bool ReadHeader(std::uint64_t body, std::span<std::uint8_t> bytes) {
        const std::uint64_t available = m_source.Size() - std::min(body, m_source.Size());
        return m_source.ReadAt(body, bytes.first(std::min<std::uint64_t>(bytes.size(), available)));
    }

    FileSource& m_source;
    std::array<std::uint8_t, 16 * 1024> m_window;
    std::uint64_t m_windowStart = 0;
    std::uint64_t m_windowSize = 0;
    bool m_hasFrame = false;
    bool m_isArithmetic = false;
    double m_width = 0;
    double m_height = 0;
    std::array<Component, kMaxComponents> m_components = {};
    std::size_t m_count = 0;
    int m_maxH = 1;
    int m_maxV = 1;
};

}  // namespace

JpegSurvey SurveyJpegFile(FileSource& source) {
    return Surveyor(source).Run();
}

}  // namespace tessel
