/*
 * Keeps the opened faces of a font file, and the outlines and bitmaps of their glyphs, so that
 * each is made once and then shared. A file entry finds or opens a face by index and returns it
 * with a reference added. The face asks the font engine for a glyph on the first request and
 * answers later ones from its maps, which keep ownership of the returned pointers.
 */
#include "font/face_cache.h"

#include <tessel/context.h>

#include "font/glyph_scale.h"

namespace tessel {
namespace {

// The cached value for `key`, which `make` gives the first time; null when memory runs out.
template <class Value>
Value* FindOrMake(CCA_MapTemplate<GlyphKey, Value>& cache, const GlyphKey& key, auto make) {
    // A grown count marks a new slot. Testing the value instead would repeat failed requests,
    // since a null result is stored too.
    const int count = cache.GetCount();
    Value* value = cache.Insert(key);
    if (cache.GetCount() > count)
        *value = make();
    return value;
}

}  // namespace

CCA_FaceCache* CCA_FaceCache::AddReference() {
    ++m_references;
    return this;
}

CCA_Path* CCA_FaceCache::GetGlyphPath(unsigned int glyph, int weight, int italic) {
    CCA_MutexLock lock(&m_lock);
    const auto* path = FindOrMake(m_paths, {glyph, weight, italic}, [&] {
        return std::unique_ptr<CCA_Path>(m_engine.GetGlyphPath(m_handle, glyph, weight, italic));
    });
    return path ? path->get() : nullptr;
}

CCA_Dib* CCA_FaceCache::GetGlyphBitmap(unsigned int glyph, const CCA_Matrix& matrix,
                                       CA_GlyphBitmapType type, int weight, int italic,
                                       CCA_Point& origin) {
    const GlyphKey key = {glyph, weight, italic, type, FixedScaleOf(matrix)};
    CCA_MutexLock lock(&m_bitmapLock);
    const GlyphBitmap* bitmap = FindOrMake(m_bitmaps, key, [&] {
        GlyphBitmap made;
        made.mask.reset(AskLocked(&ICA_FontEngine::GetGlyphBitmap, glyph, &matrix, type, weight,
                                  italic, made.origin));
        return made;
    });
    // Null here means either no memory for the slot or no bitmap from the engine; `origin` is then
    // left untouched.
    if (!bitmap || !bitmap->mask)
        return nullptr;
    origin = bitmap->origin;
    return bitmap->mask.get();
}

unsigned int HashKey(const GlyphKey& key) {
    constexpr unsigned int kMultiplier = 0x9E3779B1;  // A prime that spreads every bit upwards.
    const auto [a, b, c, d] = key.scale;
    unsigned int hash = 0;
    for (const int member : {a, b, c, d, key.weight, key.italic, int{key.type}})
        hash = (hash + static_cast<unsigned int>(member)) * kMultiplier;
    // The glyph is added after the last multiplication, so glyphs 36 and 37 of one style and scale
    // get hashes that differ by 1.
    return hash + key.glyph;
}

CCA_FaceCache* CCA_FontFileEntry::FindFace(int index) {
    CCA_MutexLock lock(&m_lock);
    unsigned int hash = 0;
    const auto* found = m_faces.GetAssocAt(static_cast<unsigned int>(index), hash);
    return found ? found->value->AddReference() : nullptr;
}

CCA_FaceCache* CCA_FontFileEntry::FindOrOpenFace(int index) {
    // FindFace takes m_lock again on the same thread, so the lock must be recursive. Holding it
    // throughout keeps two threads from opening the same face twice.
    CCA_MutexLock lock(&m_lock);
    if (CCA_FaceCache* face = FindFace(index))
        return face;
    auto face = OpenFace(index);
    // The slot is made only once the face is open, so a failed open leaves no entry and the next
    // call tries again.
    auto* slot = face ? m_faces.Insert(static_cast<unsigned int>(index)) : nullptr;
    if (!slot)
        return nullptr;
    *slot = std::move(face);
    return (*slot)->AddReference();
}

std::unique_ptr<CCA_FaceCache> CCA_FontFileEntry::OpenFace(int index) {
    ICA_FontEngine* engine = CCA_Context::Get()->GetFontEngine();
    void* handle = engine ? engine->NewFaceFromStream(&m_reader, index) : nullptr;
    if (!handle)
        return nullptr;
    auto face = MakeUnique<CCA_FaceCache>(*this, *engine, handle);
    // Without a face object nothing else would release the handle.
    if (!face)
        engine->ReleaseFace(handle);
    return face;
}

}  // namespace tessel
