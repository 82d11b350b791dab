// Copies and mirror images, which move pixels without looking at them.

#include <algorithm>
#include <climits>
#include <cstring>

#include <tessel/dib.h>

#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

// Copies `count` bits that begin `skip` bits into `from`, and pads the last byte with zeros.
void CopyBits(std::uint8_t* to, const std::uint8_t* from, int skip, int count) {
    const int wholeBytes = count / CHAR_BIT;
    if (skip == 0) {
        std::memcpy(to, from, wholeBytes);
    } else {
        // With skip 3, a byte joins the low 5 bits of one source byte to the top 3 of the next.
        // That next byte always holds wanted bits here; with skip 0 the last one might lie past
        // the end.
        WriteRow<BytePixel>(to, wholeBytes, [=](std::ptrdiff_t i) {
            return from[i] << skip | from[i + 1] >> (CHAR_BIT - skip);
        });
    }
    for (std::ptrdiff_t x = std::ptrdiff_t{wholeBytes} * CHAR_BIT; x < count; ++x)
        BitPixel::Store(to, x, BitPixel::Load(from, skip + x));
}

void CopyArea(CCA_Dib& target, const CCA_Dib& source, const CCA_Rect& box) {
    for (int y = 0; y < target.GetHeight(); ++y) {
        const std::uint8_t* from = source.GetScanline(box.left, box.top + y);
        // Pixel 13 of a one-bit row lies in byte 1, so 5 bits are skipped. Other depths start on a
        // whole byte.
        if (source.GetBPP() == 1)
            CopyBits(target.GetScanline(y), from, box.left % CHAR_BIT, target.GetWidth());
        else
            std::memcpy(target.GetScanline(y), from, RowBytes(target));
    }
}

void MirrorArea(CCA_Dib& target, const CCA_Dib& source, const CCA_Rect& box) {
    // The fourth byte is moved as it is, whether or not it is an alpha.
    const CA_DibFormat format = source.GetBPP() == 32 ? CA_DibFormat_Bgra32 : source.GetFormat();
    WithPixelType(format, [&]<class Pixel>(Pixel) {
        WriteRows<Pixel>(target, [&](int y) {
            // Counts back from the last column: for a box from 2 to 6, i = 0 reads column 5 and i
            // = 3 reads column 2.
            const auto values = ValuesFrom<Pixel>(source, box.right - 1, box.top + y);
            return [=](std::ptrdiff_t i) { return values(-i); };
        });
    });
}

}  // namespace

CCA_Dib* CCA_Dib::Clone(const CCA_Rect* area) const {
    const CCA_DibImpl impl(*this);
    const std::optional<CCA_Rect> box = impl.GetClipBox(area);
    DibPtr copy = box ? impl.CreateAlike(box->Width(), box->Height()) : nullptr;
    if (!copy)
        return nullptr;
    // Without an area the copy has the same size and format, so the whole buffer moves at once,
    // row padding included.
    if (area)
        CopyArea(*copy, *this, *box);
    else
        std::memcpy(copy->m_buffer, m_buffer, static_cast<std::size_t>(m_pitch * m_height));
    return copy.release();
}

CCA_Dib* CCA_Dib::FlipImage(int flipHorizontal, int flipVertical, const CCA_Rect* area) const {
    DibPtr copy(Clone(area));
    // Reads from this bitmap and overwrites what Clone copied, so no pixel is read after it
    // changed. A copy exists only if the clip box does, which makes the dereference valid.
    if (copy && flipHorizontal)
        MirrorArea(*copy, *this, *CCA_DibImpl(*this).GetClipBox(area));
    // Works in place on the copy, so it adds to a horizontal flip already made.
    if (copy && flipVertical)
        copy->FlipImageV();
    return copy.release();
}

void CCA_Dib::FlipImageV() {
    if (!m_buffer)
        return;
    // Stops at half the height: of 5 rows, 0 swaps with 4 and 1 with 3, and the middle row stays.
    for (int y = 0; y < m_height / 2; ++y)
        std::swap_ranges(GetScanline(y), GetScanline(y + 1), GetScanline(m_height - 1 - y));
}

CCA_Dib* CCA_Dib::GetAlpha(const CCA_Rect* area) const {
    const std::optional<CCA_Rect> box = CCA_DibImpl(*this).GetClipBox(area);
    // The depth decides, not HasAlpha, so any 32-bit format yields its fourth byte as the mask.
    if (!box || m_bpp != 32)
        return nullptr;
    DibPtr mask = MakeDibForOverwrite(box->Width(), box->Height(), CA_DibFormat_Mask8);
    if (!mask || !HoldPalette(*mask))
        return nullptr;
    WriteRows<BytePixel>(*mask, [&](int y) {
        const auto colours = ColoursFrom<BgraPixel>(*this, box->left, box->top + y);
        return [=](std::ptrdiff_t i) { return AlphaOf(colours(i)); };
    });
    return mask.release();
}
