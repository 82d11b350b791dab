// A bitmap's storage: making it, handing it on and releasing it.

#include <climits>
#include <cstring>
#include <utility>

#include <tessel/dib.h>

#include "foundation/buffer.h"
#include "graphics/dib_impl.h"
#include "graphics/dib_util.h"

using namespace tessel;

CCA_Dib::~CCA_Dib() {
    Release();
}

// Arguments that SetLayout refuses leave the old bitmap untouched; when the allocation fails, the
// old pixels are gone and the new size stands without a buffer.
int CCA_Dib::Create(int width, int height, CA_DibFormat format, unsigned char* buffer) {
    if (!SetLayout(width, height, format))
        return 0;
    // The caller's buffer is used as it is, neither cleared nor ever freed here, so it must hold
    // pitch * height bytes and outlive its use.
    if (buffer) {
        m_buffer = buffer;
        m_borrowed = true;
        return 1;
    }
    if (!AllocateRows())
        return 0;
    std::memset(m_buffer, 0, static_cast<std::size_t>(m_pitch * m_height));
    return 1;
}

// The bitmap owns the new buffer from here on and frees it later, so it must come from the
// library's allocator. Passing the current buffer frees nothing, but turns a borrowed one into an
// owned one.
void CCA_Dib::SetBuffer(unsigned char* buffer) {
    if (m_buffer && m_buffer != buffer && !m_borrowed)
        CA_FreeMemory(m_buffer);
    m_buffer = buffer;
    m_borrowed = false;
}

void CCA_Dib::TakeOver(CCA_Dib* other) {
    if (!other || other == this)
        return;
    Release();
    m_width = other->m_width;
    m_height = other->m_height;
    m_pitch = other->m_pitch;
    m_bpp = other->m_bpp;
    m_format = other->m_format;
    // Must follow Release, which resets this flag. The exchanges below leave `other` with its size
    // but no storage, so nothing is freed twice.
    m_borrowed = other->m_borrowed;
    m_buffer = std::exchange(other->m_buffer, nullptr);
    m_palette = std::exchange(other->m_palette, nullptr);
}

bool CCA_Dib::SetLayout(int width, int height, CA_DibFormat format) {
    // Tested before Release, so that a refused layout costs nothing.
    if (width < 1 || height < 1 || BitsPerPixel(format) == 0)
        return false;
    Release();
    m_width = width;
    m_height = height;
    m_pitch = PitchOf(width, format);
    m_bpp = BitsPerPixel(format);
    m_format = format;
    return true;
}

bool CCA_Dib::AllocateRows() {
    // Over the limit, the result relies on `m_buffer` being null already, which SetLayout's
    // Release sees to.
    if (FitsDibLimit(m_width, m_height, m_format))
        m_buffer = Buffer<unsigned char>::Allocate(m_pitch * m_height).Release();
    return m_buffer != nullptr;
}

void CCA_Dib::Release() {
    SetBuffer(nullptr);
    if (m_palette)
        CA_FreeMemory(std::exchange(m_palette, nullptr));
}

namespace tessel {

namespace {

// Padding is always shorter than the word to which rows are rounded up.
void ClearPadding(CCA_Dib& dib) {
    // The last word may also hold pixels: a row of 5 bytes has a pitch of 8, and bytes 4 to 7 are
    // cleared, the fifth pixel among them. So this must run before any pixels are written.
    constexpr int kWordBytes = 4;
    if (std::int64_t{dib.GetWidth()} * dib.GetBPP() == std::int64_t{dib.GetPitch()} * CHAR_BIT)
        return;
    for (int y = 0; y < dib.GetHeight(); ++y)
        std::memset(dib.GetScanline(y) + dib.GetPitch() - kWordBytes, 0, kWordBytes);
}

}  // namespace

bool FitsDibLimit(std::int64_t width, std::int64_t height, CA_DibFormat format) {
    if (width < 1 || width > INT_MAX || height < 1 || BitsPerPixel(format) == 0)
        return false;
    // Dividing the limit avoids a product of pitch and height that could overflow.
    return height <= kMaxDibBytes / PitchOf(static_cast<int>(width), format);
}

DibPtr MakeDib(std::int64_t width, std::int64_t height, CA_DibFormat format) {
    DibPtr dib = FitsDibLimit(width, height, format) ? MakeUnique<CCA_Dib>() : nullptr;
    if (!dib || !dib->Create(static_cast<int>(width), static_cast<int>(height), format))
        return nullptr;
    return dib;
}

// Only the last word of padded rows is cleared; the caller must write every pixel.
DibPtr MakeDibForOverwrite(std::int64_t width, std::int64_t height, CA_DibFormat format) {
    DibPtr dib = FitsDibLimit(width, height, format) ? MakeUnique<CCA_Dib>() : nullptr;
    if (!dib || !CCA_DibImpl::CreateUncleared(*dib, static_cast<int>(width),
                                              static_cast<int>(height), format))
        return nullptr;
    ClearPadding(*dib);
    return dib;
}

bool CCA_DibImpl::CreateUncleared(CCA_Dib& dib, int width, int height, CA_DibFormat format) {
    return dib.SetLayout(width, height, format) && dib.AllocateRows();
}

DibPtr CCA_DibImpl::CreateAlike(std::int64_t width, std::int64_t height) const {
    DibPtr dib = MakeDibForOverwrite(width, height, m_dib.GetFormat());
    // A palette that can't be copied makes the whole call fail, and the new bitmap is freed with
    // `dib`.
    if (!dib || (m_dib.GetPalette() && !HoldPalette(*dib, PaletteOf(m_dib))))
        return nullptr;
    return dib;
}

}  // namespace tessel
