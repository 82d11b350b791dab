/// @file
/// Loading a large JPEG picture at a fraction of its size.
#pragma once

#include <tessel/image_codec.h>

/// Loads a JPEG picture at 1/1, 1/2, 1/4 or 1/8 of its size, by keeping the first pixel of each
/// square block. It holds one full-size row at a time, and ignores the EXIF orientation. Use it on
/// one thread at a time, and destroy it before its reader.
class TESSEL_API CCA_DownsampledImageLoader : public CCA_Object {
public:
    /// A loader without a reader.
    CCA_DownsampledImageLoader() = default;
    /// Deletes the bitmap unless it was taken over.
    ~CCA_DownsampledImageLoader();
    /// A loader cannot be copied.
    CCA_DownsampledImageLoader(const CCA_DownsampledImageLoader&) = delete;
    /// A loader cannot be assigned.
    CCA_DownsampledImageLoader& operator=(const CCA_DownsampledImageLoader&) = delete;

    /// Borrows the reader and reads the header at its position.
    /// @param reader The source, which must outlive the loader.
    /// @param restorePos Nonzero to have the destructor put the reader's position back.
    /// @return 0 unless there is an acceptable JPEG header.
    int Init(ICA_StreamReader* reader, int restorePos);
    /// Chooses the smallest of the four sizes that is not below the wanted one. Call it between
    /// Init() and Load(); without it, or with an empty size, the picture is loaded at full size.
    void SetDownsampledSize(int width, int height);
    /// Decodes the picture, once, into a new bitmap of 8-bit gray, 24-bit colour or, for CMYK,
    /// 32-bit colour.
    /// @return 0 on failure. A bitmap that could be made stays, with its missing rows zeroed.
    int Load();

    /// The loaded bitmap, which the loader keeps; null when there is none.
    CCA_Dib* GetBitmap() const { return m_bitmap; }
    /// Hands the loaded bitmap to the caller, who deletes it; null when there is none.
    CCA_Dib* TakeOver();

private:
    ICA_ScanlineImageDecoder* m_decoder = nullptr;
    CCA_Size m_sourceSize;
    int m_step = 1;
    CCA_Dib* m_bitmap = nullptr;
};
