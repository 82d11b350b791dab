/// @file
/// The library's bitmap. Colours are 0xAARRGGBB values whose alpha is not premultiplied.
#pragma once

#include <cstdint>

#include <tessel/base.h>
#include <tessel/geometry.h>
#include <tessel/matrix.h>
#include <tessel/memory.h>

class CCA_Region;

/// @cond INTERNAL
namespace tessel {
class CCA_DibImpl;
}
/// @endcond

/// How a bitmap stores its pixels. In the one-bit formats the leftmost pixel of a byte is its most
/// significant bit.
enum CA_DibFormat : int {
    CA_DibFormat_None = 0,      ///< The format of a bitmap that was never created.
    CA_DibFormat_Mask1 = 1,     ///< One bit of coverage.
    CA_DibFormat_Palette1 = 2,  ///< One bit, an index into two colours.
    CA_DibFormat_Mask8 = 3,     ///< One byte of coverage.
    CA_DibFormat_Palette8 = 4,  ///< One byte, an index into 256 colours.
    CA_DibFormat_Bgr24 = 5,     ///< The bytes blue, green and red.
    CA_DibFormat_Bgrx32 = 6,    ///< Blue, green, red and a fourth byte that is written as 255.
    CA_DibFormat_Bgra32 = 7,    ///< Blue, green, red and alpha.
};

/// One component of a colour.
enum CA_DibChannel : int {
    CA_DibChannel_Alpha = 1,  ///< Opacity.
    CA_DibChannel_Red = 2,    ///< Red.
    CA_DibChannel_Green = 3,  ///< Green.
    CA_DibChannel_Blue = 4,   ///< Blue.
};

/// How colours are to be blended. Every value blends source-over.
enum CA_BlendMode : int {
    CA_BlendMode_Normal = 0,  ///< Source-over.
};

/// A bitmap, with its top row first and every row padded to a multiple of four bytes.
///
/// An `area` argument is cut to the bitmap, and null stands for all of it. An operation that
/// returns a bitmap gives a new one that the caller deletes, or null when the area holds no pixel,
/// the result would exceed 1 GiB or memory runs out.
///
/// Several threads may read a bitmap at once; a thread that changes it needs it for itself.
class TESSEL_API CCA_Dib : public CCA_Object {
public:
    /// A bitmap without pixels.
    CCA_Dib() = default;
    CCA_Dib(const CCA_Dib&) = delete;
    CCA_Dib& operator=(const CCA_Dib&) = delete;
    ~CCA_Dib();

    /// @name Storage
    /// @{

    /// Releases the pixels and the palette, and takes on a new size and format.
    /// @param width,height At least 1.
    /// @param format One of the seven pixel formats.
    /// @param buffer Rows that the caller keeps and that outlive the bitmap, or null for rows of
    ///               the bitmap's own, filled with zeros.
    /// @return 0 for a bad size or format, which changes nothing. Also 0 when its own rows would
    ///         exceed 1 GiB or memory runs out, which leaves the bitmap without pixels.
    int Create(int width, int height, CA_DibFormat format, unsigned char* buffer = nullptr);
    /// Replaces the rows by a block of the same layout from CA_AllocMemory(), which it then owns.
    void SetBuffer(unsigned char* buffer);
    /// Moves everything out of `other`, which is left without pixels or palette.
    void TakeOver(CCA_Dib* other);

    /// The number of pixels in a row.
    int GetWidth() const { return m_width; }
    /// The number of rows.
    int GetHeight() const { return m_height; }
    /// The bytes from one row to the next.
    int GetPitch() const { return static_cast<int>(m_pitch); }
    /// The bits per pixel.
    int GetBPP() const { return m_bpp; }
    /// The pixel format.
    CA_DibFormat GetFormat() const { return m_format; }
    /// The top row; null when there are no pixels.
    unsigned char* GetBuffer() const { return m_buffer; }
    /// Row `y`, which is not checked.
    unsigned char* GetScanline(int y) const { return m_buffer + m_pitch * y; }
    /// The byte in which pixel (`x`, `y`) begins; the position is not checked.
    unsigned char* GetScanline(int x, int y) const {
        return GetScanline(y) + std::int64_t{m_bpp} * x / 8;
    }
    /// Whether (`x`, `y`) is one of the bitmap's pixels.
    int IsInside(int x, int y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    /// Whether the pixels have an alpha channel.
    int HasAlpha() const { return m_format == CA_DibFormat_Bgra32; }
    /// Whether the pixels are coverage rather than colour.
    int IsMask() const { return m_format == CA_DibFormat_Mask1 || m_format == CA_DibFormat_Mask8; }
    /// Whether it is neither a mask nor has an alpha channel. The palette is not looked at.
    int IsOpaque() const { return !IsMask() && !HasAlpha(); }

    /// @}
    /// @name Palette
    /// A bitmap of up to 8 bits per pixel that holds no palette has the implicit one, an opaque
    /// ramp from black to white. Deeper bitmaps have none, and these operations leave them alone.
    /// When memory runs out, GetPalette() stays null.
    /// @{

    /// The palette that the bitmap holds; null for the implicit one.
    unsigned int* GetPalette() const { return m_palette; }
    /// The number of entries, held or implicit: 2, 256 or 0.
    int GetPaletteSize() const;
    /// An entry, held or implicit; 0 for an index outside the palette.
    unsigned int GetPaletteEntry(int index) const;
    /// Makes the bitmap hold the implicit entries, unless it holds a palette already.
    void CreatePalette();
    /// CreatePalette(), then replaces one entry. An index outside the palette is ignored.
    void SetPaletteEntry(int index, unsigned int colour);
    /// CreatePalette(), then replaces the first `count` entries, or as many as there are.
    void CopyPalette(const unsigned int* entries, int count);

    /// @}
    /// @name Pixels
    /// @{

    /// The colour of a pixel. 0 outside the bitmap, for a mask, and for a palette format that holds
    /// no palette.
    unsigned int GetPixel(const CCA_Point& point) const;
    /// Stores a colour, or the index of the nearest one. Does nothing wherever GetPixel() gives 0
    /// for want of a colour.
    void SetPixel(const CCA_Point& point, unsigned int colour);
    /// Stores a colour, or the index of the nearest one, in every pixel. A mask takes the alpha as
    /// its coverage; one of one bit is set from 128 up.
    void Fill(unsigned int colour);
    /// Stores the low byte of `value` in one channel of every pixel. Does nothing unless the format
    /// stores that channel.
    void SetChannel(CA_DibChannel channel, int value);
    /// Multiplies the fourth byte of every 32-bit pixel by `factor` / 255, with `factor` limited
    /// to 0 to 255. Other formats stay as they are.
    void MultiplyAlpha(int factor);
    /// Converts the bitmap to #CA_DibFormat_Bgra32 and multiplies its alpha by `mask`, stretched to
    /// fit. A colour mask counts by its gray, any other by its stored values. Changes nothing when
    /// `mask` is null, this bitmap is itself a mask or memory runs out.
    void MultiplyAlpha(const CCA_Dib* mask);
    /// Reverses the order of the rows.
    void FlipImageV();

    /// @}
    /// @name Copies
    /// @{

    /// A copy of the area, with the palette.
    CCA_Dib* Clone(const CCA_Rect* area = nullptr) const;
    /// A copy of the area, mirrored from left to right, from top to bottom, both or neither.
    CCA_Dib* FlipImage(int flipHorizontal, int flipVertical, const CCA_Rect* area = nullptr) const;
    /// The fourth byte of each 32-bit pixel, as an eight-bit mask; null for other formats.
    CCA_Dib* GetAlpha(const CCA_Rect* area = nullptr) const;
    /// A copy of the area in another format. An alpha channel that the target lacks is laid over
    /// white, and colours become gray in #CA_DibFormat_Palette8. Null for a change from or to a
    /// mask, or to #CA_DibFormat_Palette1.
    CCA_Dib* CloneConvert(CA_DibFormat format, const CCA_Rect* area = nullptr) const;
    /// The area at another size in the same format, interpolated bilinearly. Where the eight-bit
    /// palette is not a gray ramp, each pixel is copied from the one in which its position falls.
    CCA_Dib* StretchTo(int width, int height, const CCA_Rect* area = nullptr) const;
    /// The image of the area under a matrix, in the same format, sampled at each pixel's top left
    /// corner. Pixels that the image leaves free are white, transparent if they can be, and 0 in a
    /// mask. #CA_DibFormat_Palette8 is not interpolated and repeats the bitmap's edge instead.
    /// @param matrix From this bitmap's pixels to the device's. Null, singular or not finite gives
    ///               null.
    /// @param origin Receives the device position of the result's top left pixel.
    /// @param area The part to transform.
    CCA_Dib* TransformTo(const CCA_Matrix* matrix, CCA_Point& origin,
                         const CCA_Rect* area = nullptr) const;
    /// The area scaled by Leptonica, which chooses the filter, to at least one pixel each way. The
    /// result has a palette format or 32 bits per pixel, whatever the source has. Null also when a
    /// side of the area or of the result exceeds a million pixels.
    CCA_Dib* Scale(float sx, float sy, const CCA_Rect* area = nullptr) const;

    /// @}
    /// @name Drawing
    /// These draw inside `rect`, with the pixel `point` of the source or mask on its top left
    /// corner, and allocate nothing. They give 0 when that leaves no pixel to draw, `point` is
    /// outside the source, the source is null, or a mask has not 8 bits per pixel. They draw only
    /// on 24 and 32 bits per pixel, and only from a source that is no mask; other formats give 1
    /// and stay as they are. What is read must not overlap what is drawn.
    /// @{

    /// Blends `source` over the bitmap, through `region` unless that is null. The alpha of palette
    /// entries is ignored.
    int CompositeBitmap(const CCA_Rect& rect, const CCA_Dib* source, const CCA_Point& point,
                        CA_BlendMode mode = CA_BlendMode_Normal,
                        const CCA_Region* region = nullptr);
    /// Blends a colour over the bitmap through `mask`, and through `region` unless that is null.
    int CompositeMask(const CCA_Rect& rect, const CCA_Dib* mask, unsigned int colour,
                      const CCA_Point& point, CA_BlendMode mode = CA_BlendMode_Normal,
                      const CCA_Region* region = nullptr);
    /// Blends a colour over the bitmap.
    int CompositeRect(const CCA_Rect& rect, unsigned int colour,
                      CA_BlendMode mode = CA_BlendMode_Normal);
    /// Replaces pixels by those of `source`, dropping an alpha that the bitmap cannot store. On
    /// success `rect` is cut to the area that was written.
    int TransferBitmap(CCA_Rect& rect, const CCA_Dib* source, const CCA_Point& point);
    /// Replaces pixels by a colour wherever `mask` is not 0; this also works on
    /// #CA_DibFormat_Palette8. On success `rect` is cut to the area that the mask covered.
    int TransferMask(CCA_Rect& rect, const CCA_Dib* mask, unsigned int colour,
                     const CCA_Point& point);

    /// @}

private:
    friend class tessel::CCA_DibImpl;

    bool SetLayout(int width, int height, CA_DibFormat format);
    bool AllocateRows();
    void Release();

    int m_width = 0;
    int m_height = 0;
    std::int64_t m_pitch = 0;
    int m_bpp = 0;
    CA_DibFormat m_format = CA_DibFormat_None;
    unsigned char* m_buffer = nullptr;
    bool m_borrowed = false;
    unsigned int* m_palette = nullptr;
};

/// Splits a 0xAARRGGBB colour into its channels.
TESSEL_API void GetRGBAValue(unsigned int colour, unsigned char& r, unsigned char& g,
                             unsigned char& b, unsigned char& a);
/// The three low bytes of `colour`, lowest first: red, green and blue of a 0x00BBGGRR value.
TESSEL_API void GetRGBValue(unsigned int colour, unsigned char& first, unsigned char& second,
                            unsigned char& third);
