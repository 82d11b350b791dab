/// @file
/// Image decoders and encoders, format detection, and loading and saving in one call.
///
/// The codecs come from CCA_CodecFactory. They share nothing and take no lock: different threads
/// may work at once as long as each codec, stream and bitmap that is written has one of them.
#pragma once

#include <tessel/dib.h>
#include <tessel/geometry.h>
#include <tessel/stream.h>

/// The image file formats.
enum CA_ImageFormat : int {
    CA_ImageFormat_Unknown = 0,   ///< Not recognised.
    CA_ImageFormat_Bmp = 1,       ///< BMP, read and written.
    CA_ImageFormat_Gif = 2,       ///< GIF; its first frame is read.
    CA_ImageFormat_Jpeg = 3,      ///< JPEG, read and written.
    CA_ImageFormat_Jpeg2000 = 4,  ///< A JP2 file or a bare JPEG 2000 codestream, read.
    CA_ImageFormat_Jbig2 = 5,     ///< A standalone JBIG2 file of one page, read and written.
    CA_ImageFormat_Png = 6,       ///< PNG, read and written.
    CA_ImageFormat_Tiff = 7,      ///< TIFF of any number of pages, read and written.
    CA_ImageFormat_WebP = 8,      ///< WebP; its first frame is read, and it is written lossy.
    CA_ImageFormat_Ico = 9,       ///< An icon file; its first image is read.
    CA_ImageFormat_Der = 10,      ///< Data that begins with 30 82. It is detected and has no codec.
};

/// The colour space in which an image is stored.
enum CA_ColorSpace : int {
    CA_ColorSpace_Other = 0,  ///< Another one, or the decoder does not tell.
    CA_ColorSpace_Gray = 1,   ///< Gray.
    CA_ColorSpace_Rgb = 2,    ///< Red, green and blue.
    CA_ColorSpace_Cmyk = 3,   ///< Four inks.
};

/// How CA_ConvertToBinary() finds its threshold. Any other value means the first.
enum CA_BinaryAlgorithm : int {
    CA_BinaryAlgorithm_Otsu = 0,    ///< Otsu's method on the gray values.
    CA_BinaryAlgorithm_Otsu2D = 1,  ///< The same on each value and the mean of its neighbourhood.
};

/// Reads an image file. Open it once, ask and decode, and delete it before its reader.
class TESSEL_API ICA_ImageDecoder {
public:
    /// Puts the reader's position back when Open() was asked to.
    virtual ~ICA_ImageDecoder();

    /// Borrows the reader and checks the header at its position. WebP and JBIG2 check nothing
    /// before Decode(), and expect their file at position 0.
    /// @param reader The source, which must outlive the decoder.
    /// @param restorePos Nonzero to have the destructor put the reader's position back.
    /// @return 0 for a null reader, an unacceptable header or a second call.
    virtual int Open(ICA_StreamReader* reader, int restorePos) = 0;
    /// The width in pixels at full size. WebP and JBIG2 give 0 before Decode(), and ICO for 256.
    virtual int GetWidth() = 0;
    /// The height, in the same way.
    virtual int GetHeight() = 0;
    /// Stores the resolution in dots per inch; 0 where the file states none. Ask before Decode().
    virtual void GetDPI(int* x, int* y) = 0;

    /// Decodes page `index` of a TIFF, counted from 0.
    /// @return A bitmap that the caller deletes; null on failure, and for every other format.
    virtual CCA_Dib* Decode(int index);
    /// Decodes the image, in a pixel format of the decoder's choice. Only TIFF, WebP and JBIG2 can
    /// do so more than once.
    /// @param size Null, or the size that is wanted. JPEG and JPEG 2000 then reduce the image as
    ///             far as they can without falling below it, and JPEG stores the full size here.
    /// @param rect Null, or the part that is wanted, in the coordinates of `size`. Only JPEG 2000
    ///             uses it, and only for large images.
    /// @param partial Null, or where JPEG 2000 stores whether the result is only that part. The
    ///                other formats leave it alone.
    /// @return A bitmap that the caller deletes; null on failure. A truncated file may yield a
    ///         bitmap that is only partly filled.
    virtual CCA_Dib* Decode(CCA_Size* size, CCA_Rect* rect, int* partial) = 0;

    /// The colour space of the file. Only JPEG tells.
    virtual CA_ColorSpace GetCS();
    /// The number of pages of a TIFF; 1 for every other format.
    virtual int GetImageCount() const;
};

/// Writes image files. Bitmaps and writers are borrowed, and a bitmap is never changed.
class TESSEL_API ICA_ImageEncoder {
public:
    /// Does not complete a file that Begin() opened.
    virtual ~ICA_ImageEncoder();

    /// Appends a page to the TIFF that Begin() opened.
    /// @return 0 on failure, and for every other format.
    virtual int Encode(CCA_Dib* dib);
    /// Writes one complete file at the writer's position, and flushes the writer.
    /// @return 0 for a null argument, a bitmap that the format cannot hold or a failed write. The
    ///         writer may then hold a part of a file.
    virtual int Encode(const CCA_Dib* dib, ICA_StreamWriter* writer) = 0;
    /// Opens a TIFF of several pages on a writer, which must live until End().
    /// @return 0 on failure, and for every other format.
    virtual int Begin(ICA_StreamWriter* writer);
    /// Completes the file that Begin() opened.
    /// @return 0 on failure, and for every format but TIFF.
    virtual int End();
    /// Sets the quality of JPEG, of JPEG inside TIFF and of WebP, from 0 to 100. It starts at 75.
    /// Beyond that range JPEG takes the nearest value and WebP fails to encode.
    virtual void SetQuality(int quality);

protected:
    /// The quality of a new encoder.
    static constexpr int kDefaultQuality = 75;

    /// What SetQuality() was given last.
    int m_quality = kDefaultQuality;
};

/// Reads an image row by row, holding one row at a time. Delete it before its reader.
class TESSEL_API ICA_ScanlineImageDecoder {
public:
    /// Puts the reader's position back when Init() was asked to.
    virtual ~ICA_ScanlineImageDecoder();

    /// Borrows the reader and reads the header, like ICA_ImageDecoder::Open().
    /// @return 0 on failure.
    virtual int Init(ICA_StreamReader* reader, int restorePos) = 0;
    /// The number of pixels in a row.
    virtual int GetWidth() = 0;
    /// The number of rows.
    virtual int GetHeight() = 0;
    /// The bytes of a pixel: 1 for gray, 3 for B, G, R and 4 for B, G, R, 255.
    virtual int GetComponents() = 0;
    /// The bits of each of them.
    virtual int GetBitsPerComponent() = 0;
    /// Decodes the next row, from the top down.
    /// @return The decoder's own row, valid until the next call; null after the last and on error.
    virtual unsigned char* ReadScanline() = 0;
};

/// Tells the format from the 12 bytes at the reader's position, and puts the position back.
/// @return CA_ImageFormat_Unknown also when there are fewer bytes or the read fails. The position
///         is then wherever that read left it.
TESSEL_API CA_ImageFormat CA_GetImageFormat(ICA_StreamReader* reader);

/// Decodes the image at the reader's position, and puts the position back.
/// @param reader The source, which is only borrowed.
/// @param format The image's format; CA_ImageFormat_Unknown to detect it.
/// @param size As for ICA_ImageDecoder::Decode(). Once the header is accepted it receives the full
///             size, even when the decoding then fails.
/// @param rect As for ICA_ImageDecoder::Decode().
/// @param partial As for ICA_ImageDecoder::Decode().
/// @return A bitmap that the caller deletes; null on failure.
TESSEL_API CCA_Dib* CA_LoadBitmapFromStream(ICA_StreamReader* reader,
                                            CA_ImageFormat format = CA_ImageFormat_Unknown,
                                            CCA_Size* size = nullptr, CCA_Rect* rect = nullptr,
                                            int* partial = nullptr);

/// Creates or replaces an image file. The file is not touched unless the bitmap could be encoded.
/// @return 0 on failure.
TESSEL_API int CA_SaveImage(const CCA_Dib* dib, const char* path, CA_ImageFormat format);
/// CA_SaveImage() as BMP.
TESSEL_API int CA_SaveBmp(const CCA_Dib* dib, const char* path);

/// Encodes a bitmap into memory.
/// @return A reader of the file, at position 0, that the caller deletes; null on failure.
TESSEL_API ICA_StreamReader* CA_CreateReaderFromDIB(CCA_Dib* dib, CA_ImageFormat format);

/// Turns a bitmap into black and white: a pixel whose gray lies above a threshold that suits the
/// picture becomes a set bit, which is white. A picture of one gray is white from 128 up.
///
/// A 1-bit source keeps its format and its picture, with the darker colour as entry 0. Its palette
/// becomes black and white unless entry 0 is black already.
/// @return A 1-bit bitmap with a palette, which the caller deletes; null for a source without
///         pixels or when memory runs out.
TESSEL_API CCA_Dib* CA_ConvertToBinary(const CCA_Dib* source, CA_BinaryAlgorithm algorithm);

/// Otsu's threshold for a histogram of gray values: the last value of the darker of the two
/// classes that it tells apart best. One value alone is its own threshold, and none gives 0.
/// @param counts 256 counts, one for each value.
/// @return 0 to 255; -1 for a null histogram.
TESSEL_API int CA_OtsuThreshold(const unsigned int* counts);

/// Otsu's threshold for the pairs of each byte of a gray picture and the mean of the 3 x 3 bytes
/// around it, where bytes beyond the edges count as 0: the mean of the pair that splits the pairs
/// best. A picture without pixels gives 0.
/// @param rows `height` pointers, each to a row of `width` bytes.
/// @param width The number of bytes in a row.
/// @param height The number of rows.
/// @return 0 to 255; -1 for a null table of rows or when memory runs out.
TESSEL_API int CA_OtsuThreshold2D(const unsigned char* const* rows, int width, int height);
