// The outline of a standalone JBIG2 file (ITU-T T.88, 7.2 and annex D). Its numbers are big-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tessel {

// In the file header: each segment's data follows its header, rather than all headers.
inline constexpr std::uint8_t kJbig2Sequential = 0x01;

// Every region begins with its size, its place and how it is combined with the page.
inline constexpr std::size_t kJbig2RegionInformationSize = 17;

enum class Jbig2Segment : std::uint8_t {
    ImmediateTextRegion = 6,
    ImmediateLosslessTextRegion = 7,
    ImmediateHalftoneRegion = 22,
    ImmediateLosslessHalftoneRegion = 23,
    ImmediateGenericRegion = 38,
    ImmediateLosslessGenericRegion = 39,
    ImmediateRefinementRegion = 42,
    ImmediateLosslessRefinementRegion = 43,
    PageInformation = 48,
    EndOfPage = 49,
    EndOfFile = 51,
};

// What the headers tell about a page before anything is decoded.
struct Jbig2Page {
    std::uint32_t width = 0;
    // For a page that grows stripe by stripe, the most that it can come to.
    std::uint64_t height = 0;
    bool grows = false;
    // The file up to the end of the page; all of it when the headers do not tell where that is.
    std::span<const std::uint8_t> bytes;
    // Whether every segment is whole and none ends the page, which some writers leave out.
    bool lacksEnd = false;
};

// Nothing for a file without a page.
std::optional<Jbig2Page> FindFirstJbig2Page(std::span<const std::uint8_t> file);

}  // namespace tessel
