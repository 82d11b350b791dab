/// @file
/// The font manager, through which fonts share their faces.
#pragma once

#include <memory>

#include <tessel/map.h>

class ICA_Font;
class ICA_StreamReader;

/// @cond INTERNAL
namespace tessel {
class CCA_FaceCache;
class CCA_FontFileEntry;
class FontDataLoader;
}  // namespace tessel
/// @endcond

/// An open face with its cached glyphs. Callers only pass it on.
using CCA_FaceCache = tessel::CCA_FaceCache;

/// Holds font files under text keys, with the faces that were opened from them and the glyphs that
/// were made. Nothing is freed before the manager is. Any thread may use it.
///
/// Faces are opened with the context's engine, which must outlive the manager.
class TESSEL_API CCA_FontMgr : public CCA_Object {
public:
    /// An empty manager.
    CCA_FontMgr();
    CCA_FontMgr(const CCA_FontMgr&) = delete;
    CCA_FontMgr& operator=(const CCA_FontMgr&) = delete;
    /// Frees every face, whatever its references: no font may still hold one.
    ~CCA_FontMgr();

    /// Opens a face, or finds it open.
    /// @param key Names the file. A known key stands for the bytes that it first came with.
    /// @param reader The file, which the manager takes over on success only.
    /// @param faceIndex The face's place in a collection; otherwise 0.
    /// @return The face with a reference for the caller; null on failure.
    CCA_FaceCache* NewFontFace(const CCA_String& key, ICA_StreamReader* reader, int faceIndex);
    /// A face that is already open, with a reference for the caller; otherwise null.
    CCA_FaceCache* RetrieveFontFace(const CCA_String& key, int faceIndex);
    /// Gives a reference back. The face stays open.
    void ReturnFontFace(CCA_FaceCache* face);
    /// The file behind a font's face. The reader stays its manager's and is at any position; read
    /// it only while no other thread uses a face of that file.
    /// @return Null unless `font` is a CCA_Font with a face.
    ICA_StreamReader* GetFontDataFromFont(const ICA_Font* font) const;

private:
    friend class tessel::FontDataLoader;

    tessel::CCA_FontFileEntry* FindFile(const CCA_String& key);
    CCA_FaceCache* OpenNewFile(const CCA_String& key, ICA_StreamReader& reader, int faceIndex);

    CCA_MutexObject m_lock;
    CCA_MapTemplate<CCA_String, std::unique_ptr<tessel::CCA_FontFileEntry>> m_files;
    // For data loaded by CCA_Font: which key each distinct content holds, 1 for the first, and how
    // many keys of each first key are taken.
    CCA_MapTemplate<CCA_String, unsigned int> m_choicesByIdentity;
    CCA_MapTemplate<CCA_String, unsigned int> m_choicesTaken;
};

/// Sums the little-endian 32-bit words of `data` in seven equal runs and a remainder, and writes
/// the eight sums to the 32 bytes of `signature`. Different data may well give the same sums.
TESSEL_API void CA_ComputeFontSignature(const unsigned char* data, int size,
                                        unsigned char* signature);
/// Two lower-case hexadecimal digits for each byte, the low one first: 0xAB gives "ba".
TESSEL_API CCA_String CA_HexEncodeSignature(const unsigned char* bytes, int count);
