/// @file
/// Deflate and LZMA compression, in the forms that ZIP entries store.
#pragma once

#include <tessel/binary_buf.h>
#include <tessel/stream.h>

/// How the data of a ZIP entry are compressed.
enum CA_ZIPCompressMethod : int {
    CA_ZIPCompressMethod_Store = 0,    ///< Not at all.
    CA_ZIPCompressMethod_Deflate = 8,  ///< A raw Deflate stream (RFC 1951).
    CA_ZIPCompressMethod_Lzma = 14,    ///< A 9-byte header and an LZMA stream without end marker.
    /// A 5-byte header and a raw LZMA2 stream. Other programs take this number for XZ and cannot
    /// read such entries.
    CA_ZIPCompressMethod_Lzma2 = 95,
};

/// Decompresses; made by CCA_CodecFactory::CreateFlateDecoder(). It keeps nothing between calls, so
/// several threads may share it. Bytes after the end of a stream are ignored.
class TESSEL_API ICA_FlateDecoder {
public:
    virtual ~ICA_FlateDecoder();

    /// Decodes all of `in` to the position of `out`, in constant memory apart from the LZMA
    /// dictionary. The position of `in` is left as it was.
    ///
    /// CA_ZIPCompressMethod_Lzma does not mark where its stream ends. Decoding it without a size
    /// can add a zero byte or two, and cannot see that the stream was cut short. ZIP entries know
    /// their size and are exact.
    /// @return 0 on failure; `out` may then hold part of the result.
    virtual int Decode(ICA_StreamReader* in, ICA_StreamWriter* out) = 0;

    /// Decodes a block.
    /// @param data The compressed bytes, which must not lie in `out`.
    /// @param size How many there are.
    /// @param out Receives the result in place of its content; Deflate without an expected size
    ///            appends to it instead.
    /// @param expectedSize The decoded size, or 0 when it is unknown (see Decode()). A longer
    ///                     stream fails. After a shorter one, `out` has the expected size with
    ///                     Deflate and the real size with LZMA.
    /// @return 0 for an empty block and on failure.
    virtual int DecodeBuffer(const unsigned char* data, unsigned int size, CCA_BinaryBuf* out,
                             unsigned int expectedSize) = 0;
};

/// Compresses; made by CCA_CodecFactory::CreateFlateEncoder(). It keeps nothing between calls, so
/// several threads may share it.
class TESSEL_API ICA_FlateEncoder {
public:
    virtual ~ICA_FlateEncoder();

    /// Encodes all of `in` to the position of `out`, in bounded memory.
    /// @param in The plain bytes; its position is left as it was. When it is empty, LZMA writes
    ///           only its header, which does not decode.
    /// @param out Receives the compressed bytes.
    /// @param crcOut Receives the CRC-32 of the plain bytes on success; may be null.
    /// @return 0 on failure; `out` may then hold part of the result.
    virtual int Encode(ICA_StreamReader* in, ICA_StreamWriter* out, unsigned int* crcOut) = 0;

    /// Encodes a block. Deflate appends to `out`; LZMA replaces its content.
    /// @return 0 for an empty block, for one that LZMA would make longer, and on failure.
    virtual int EncodeBuffer(const unsigned char* data, unsigned int size, CCA_BinaryBuf* out) = 0;
};
