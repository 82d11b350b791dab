#include "codec/jbig2_workload.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "codec/jbig2_memory.h"
#include "graphics/dib_util.h"

namespace tessel {
namespace {

// So much for any file, and more for each byte of the file and of the page's bitmap.
struct Allowance {
    std::uint64_t For(std::uint64_t fileBytes, std::uint64_t pageBytes) const {
        return base + perFileByte * fileBytes + perPageByte * pageBytes;
    }

    std::uint64_t base;
    std::uint64_t perFileByte;
    std::uint64_t perPageByte;
};

constexpr Allowance kSteps = {1 << 18, 64, 1};
// Tables, the symbols that the file may hold, and the page with its regions and halftone planes.
constexpr Allowance kHeldBytes = {4 << 20, 256, 32};
// Symbols are cut from the page, so they need little more room than it does.
constexpr Allowance kSymbolBytes = {4 << 20, 256, 2};
constexpr Allowance kStampedBytes = {64 << 20, 0, 256};

std::uint64_t BytesOf(const Jbig2Page& page) {
    const std::uint64_t pitch = PitchOf(static_cast<int>(page.width), CA_DibFormat_Palette1);
    return std::min<std::uint64_t>(pitch * page.height, kMaxDibBytes);
}

}  // namespace

void Jbig2Workload::Stamps::AllowFor(std::uint64_t width, std::uint64_t height) {
    largestBytes = std::max(largestBytes, (width + 7) / 8 * height);
}

Jbig2Workload::Jbig2Workload(const Jbig2Page& page)
    : m_fileBytes(page.bytes.size()),
      m_pageBytes(BytesOf(page)),
      m_pagePixels(std::min(page.width * page.height, 8 * m_pageBytes)) {}

std::uint64_t Jbig2Workload::MemoryBudget() const {
    constexpr std::uint64_t kMost = 4 * kMaxDibBytes;
    return std::min(kHeldBytes.For(m_fileBytes, m_pageBytes), kMost);
}

// jbig2dec announces each loop in which it will be silent. Some of these numbers lie inside the
// coded data, where nobody else can read them.
void Jbig2Workload::CountMessage(const char* text) {
    ++m_steps;
    unsigned int count = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    if (const std::string_view message = text; message.starts_with("segment ")) {
        m_inDictionary = false;
    } else if (message.starts_with("symbol dictionary, flags")) {
        m_inDictionary = true;
    } else if (std::sscanf(text, "decoded symbol %*u of %*u (%ux%u)", &width, &height) == 2) {
        m_symbols.AllowFor(width, height);
    } else if (std::sscanf(text, "aggregate symbol coding (%u", &count) == 1) {
        m_symbols.count += count;
        m_steps += count;
    } else if (std::sscanf(text, "text region: %*u x %*u @ (%*u,%*u) %u", &count) == 1) {
        m_symbols.count += count;
        m_textSymbols += count;
    } else if (std::sscanf(text, "pattern dictionary, %*s %*u grays (%ux%u", &width, &height) ==
               2) {
        m_patterns.AllowFor(width, height);
    } else if (std::sscanf(text, "grid %u x %u", &width, &height) == 2) {
        m_patterns.count += std::uint64_t{width} * height;
    }
}

// jbig2dec asks for the header of a bitmap and then for its rows.
void Jbig2Workload::CountAllocation(std::size_t size) {
    ++m_steps;
    if (m_rowsComeNext) {
        m_bitmapBytes += size;
        m_symbolBytes += m_inDictionary ? size : 0;
    }
    m_rowsComeNext = size == sizeof(Jbig2Image);
}

bool Jbig2Workload::IsExcessive() const {
    // A page of text may have one huge symbol, such as its frame, among thousands of small ones.
    // So only the symbols for which the file has not even a bit are taken to be the largest.
    const std::uint64_t unpaidSymbols =
        m_symbols.count - std::min(m_symbols.count, 8 * m_fileBytes);
    const std::uint64_t stampedBytes = kStampedBytes.For(m_fileBytes, m_pageBytes);
    return m_steps > kSteps.For(m_fileBytes, m_pageBytes) || m_bitmapBytes > MemoryBudget() ||
           m_symbolBytes > kSymbolBytes.For(m_fileBytes, m_pageBytes) ||
           m_textSymbols > m_pagePixels || unpaidSymbols > stampedBytes / m_symbols.largestBytes ||
           m_patterns.count > stampedBytes / m_patterns.largestBytes;
}

}  // namespace tessel
