// What a font manager holds: font files, their open faces and the glyphs made from those.
//
// Locks are taken in this order: the mapper's, the manager's, a file's, a face's bitmap lock, the
// face's own, and last the engine's.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <tessel/dib.h>
#include <tessel/font_engine.h>
#include <tessel/map.h>
#include <tessel/path.h>

#include "foundation/stream_util.h"

namespace tessel {

class CCA_FontFileEntry;

// Everything that a cached glyph depends on. A path has no scale or type.
struct GlyphKey {
    unsigned int glyph = 0;
    int weight = 0;
    int italic = 0;
    CA_GlyphBitmapType type = CA_GlyphBitmapType_Mono;
    std::array<int, 4> scale{};

    bool operator==(const GlyphKey&) const = default;
};

unsigned int HashKey(const GlyphKey& key);

// Any thread may use a face.
class CCA_FaceCache : public CCA_Object {
public:
    // Takes over `handle`, an open face of `engine`.
    CCA_FaceCache(CCA_FontFileEntry& file, ICA_FontEngine& engine, void* handle)
        : m_file(file), m_engine(engine), m_handle(handle) {}
    ~CCA_FaceCache() { m_engine.ReleaseFace(m_handle); }

    CCA_FontFileEntry& File() const { return m_file; }
    void* Handle() const { return m_handle; }

    // The count says how many hold the face, but frees nothing.
    CCA_FaceCache* AddReference();
    void DropReference() { --m_references; }
    int References() const { return m_references; }

    // Calls one of the engine's operations that only read what is known about the face.
    auto Ask(auto operation) const { return (m_engine.*operation)(m_handle); }

    // Calls one that may read the file or change the face.
    auto AskLocked(auto operation, auto&&... arguments) {
        CCA_MutexLock lock(&m_lock);
        return (m_engine.*operation)(m_handle, arguments...);
    }

    CCA_Path* GetGlyphPath(unsigned int glyph, int weight, int italic);
    CCA_Dib* GetGlyphBitmap(unsigned int glyph, const CCA_Matrix& matrix, CA_GlyphBitmapType type,
                            int weight, int italic, CCA_Point& origin);

private:
    struct GlyphBitmap {
        std::unique_ptr<CCA_Dib> mask;
        CCA_Point origin;
    };

    CCA_FontFileEntry& m_file;
    ICA_FontEngine& m_engine;
    void* m_handle;
    std::atomic<int> m_references = 0;

    CCA_MutexObject m_lock;  // For the handle and the paths.
    CCA_MapTemplate<GlyphKey, std::unique_ptr<CCA_Path>> m_paths;
    CCA_MutexObject m_bitmapLock;
    CCA_MapTemplate<GlyphKey, GlyphBitmap> m_bitmaps;
};

// Any thread may use a file. Faces come with a reference for the caller, or are null.
class CCA_FontFileEntry : public CCA_Object {
public:
    // The reader is only borrowed until KeepReader().
    explicit CCA_FontFileEntry(ICA_StreamReader& reader) : m_reader(reader) {}

    void KeepReader() { m_keptReader.reset(&m_reader); }
    ICA_StreamReader& Reader() const { return m_reader; }

    CCA_FaceCache* FindFace(int index);
    CCA_FaceCache* FindOrOpenFace(int index);

private:
    std::unique_ptr<CCA_FaceCache> OpenFace(int index);

    ICA_StreamReader& m_reader;
    ReaderPtr m_keptReader;  // Outlives the faces, which read from it.
    CCA_MutexObject m_lock;
    CCA_MapTemplate<unsigned int, std::unique_ptr<CCA_FaceCache>> m_faces;
};

}  // namespace tessel
