/// @file
/// The factory of compression and image codecs.
#pragma once

#include <tessel/memory.h>

class ICA_FlateDecoder;
class ICA_FlateEncoder;
class ICA_ImageDecoder;
class ICA_ImageEncoder;
class ICA_ScanlineImageDecoder;

/// @cond INTERNAL
enum CA_ImageFormat : int;
enum CA_ZIPCompressMethod : int;
/// @endcond

/// Makes codecs; get it from CCA_Context::GetCodecFactory(). It has no state, so any thread may use
/// it. The caller deletes what it returns, and null also means that memory ran out.
class TESSEL_API CCA_CodecFactory : public CCA_Object {
public:
    /// A decoder for LZMA or LZMA2, and for Deflate with any other method.
    ICA_FlateDecoder* CreateFlateDecoder(CA_ZIPCompressMethod method);
    /// An encoder for LZMA or LZMA2, and for Deflate with any other method.
    ICA_FlateEncoder* CreateFlateEncoder(CA_ZIPCompressMethod method);

    /// A decoder for `format`; null when there is none.
    ICA_ImageDecoder* CreateImageDecoder(CA_ImageFormat format);
    /// An encoder of quality 75 for BMP, JPEG, JBIG2, PNG, TIFF or WebP; null for other formats.
    ICA_ImageEncoder* CreateImageEncoder(CA_ImageFormat format);
    /// A row-by-row decoder for JPEG; null for other formats.
    ICA_ScanlineImageDecoder* CreateScanlineImageDecoder(CA_ImageFormat format);
};
