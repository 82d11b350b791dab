/*
 * Supplies the colour tables of bitmaps with one or eight bits per pixel and matches colours to
 * them. Until a bitmap stores a table of its own, lookups fall back on a shared constant one
 * chosen by depth: black and white, or a gray ramp. The writing methods first copy that constant
 * table into the bitmap, so entries they leave alone keep their default colours. Other depths have
 * no table and report a size of zero.
 */
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include <tessel/dib.h>

#include "foundation/buffer.h"
#include "graphics/dib_impl.h"
#include "graphics/dib_util.h"

using namespace tessel;

namespace {

constexpr std::array<Colour, 2> kBlackAndWhite = {kBlack, kWhite};

constexpr auto kGrayRamp = [] {
    std::array<Colour, kChannelMax + 1> ramp{};
    for (std::uint32_t level = 0; level < ramp.size(); ++level)
        ramp[level] = MakeGray(level);
    return ramp;
}();

std::span<const Colour> ImplicitPalette(int bitsPerPixel) {
    if (bitsPerPixel == 1)
        return kBlackAndWhite;
    if (bitsPerPixel == 8)
        return kGrayRamp;
    return {};
}

// Alpha takes no part, so colours that differ in nothing else are at distance 0.
int SquaredDistance(Colour a, Colour b) {
    int sum = 0;
    for (const int shift : {kRedShift, kGreenShift, kBlueShift}) {
        const auto difference = static_cast<int>(ChannelAt(a, shift) - ChannelAt(b, shift));
        sum += difference * difference;
    }
    return sum;
}

}  // namespace

int CCA_Dib::GetPaletteSize() const {
    return static_cast<int>(ImplicitPalette(m_bpp).size());
}

unsigned int CCA_Dib::GetPaletteEntry(int index) const {
    return index >= 0 && index < GetPaletteSize() ? PaletteOf(*this)[index] : 0;
}

void CCA_Dib::CreatePalette() {
    if (!m_palette && GetPaletteSize() > 0)
        m_palette = Buffer<Colour>::CopyOf(ImplicitPalette(m_bpp)).Release();
}

void CCA_Dib::SetPaletteEntry(int index, unsigned int colour) {
    CreatePalette();
    if (m_palette && index >= 0 && index < GetPaletteSize())
        m_palette[index] = colour;
}

void CCA_Dib::CopyPalette(const unsigned int* entries, int count) {
    CreatePalette();
    // The source may overlap the bitmap's own table, which memmove allows and memcpy would not.
    if (m_palette && entries && count > 0)
        std::memmove(m_palette, entries, std::min(count, GetPaletteSize()) * sizeof *entries);
}

namespace tessel {

std::span<const Colour> PaletteOf(const CCA_Dib& dib) {
    const std::span<const Colour> implicit = ImplicitPalette(dib.GetBPP());
    return dib.GetPalette() ? std::span<const Colour>(dib.GetPalette(), implicit.size()) : implicit;
}

bool HoldPalette(CCA_Dib& dib, std::span<const Colour> entries) {
    // The count is capped before it is narrowed, so a huge span cannot turn into a negative int.
    dib.CopyPalette(entries.data(), static_cast<int>(std::min(entries.size(), kGrayRamp.size())));
    return dib.GetPalette() != nullptr;
}

// An exact match ends the search, and ties go to the lowest index. Against black and white, gray
// 127 lies 48387 from black and 49152 from white, giving 0, while gray 128 gives 1.
std::uint8_t CCA_DibImpl::FindPaletteIndex(Colour colour) const {
    const std::span<const Colour> palette = PaletteOf(m_dib);
    std::size_t nearest = 0;
    int least = INT_MAX;
    for (std::size_t index = 0; index < palette.size() && least > 0; ++index) {
        const int distance = SquaredDistance(palette[index], colour);
        if (distance < least) {
            least = distance;
            nearest = index;
        }
    }
    return static_cast<std::uint8_t>(nearest);
}

}  // namespace tessel
