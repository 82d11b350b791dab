// The font engine over FreeType. A face's handle is its FreeTypeFace.

#include <tessel/dib.h>
#include <tessel/lock.h>
#include <tessel/path.h>

#include "font/freetype_face.h"
#include "font/freetype_library.h"

namespace tessel {
namespace {

// Nothing is checked here: the handle must come from NewFace and not have been released yet.
FreeTypeFace& FaceOf(void* handle) {
    return *static_cast<FreeTypeFace*>(handle);
}

// The lock that it derives from is for callers.
class CCA_FontEngine final : public CCA_Object, public ICA_FontEngine, public CCA_MutexObject {
public:
    // Null data or a size below 1 becomes an empty span, so a negative size never turns into a
    // huge one.
    void* NewFaceFromData(const unsigned char* data, int size, int faceIndex) override {
        return NewFace(std::span(data, data && size > 0 ? static_cast<std::size_t>(size) : 0),
                       faceIndex);
    }
    void* NewFaceFromStream(ICA_StreamReader* reader, int faceIndex) override {
        return reader ? NewFace(*reader, faceIndex) : nullptr;
    }
    void ReleaseFace(void* face) override {
        // Destroying a face takes it off the library's list, which opening another face changes
        // too.
        CCA_MutexLock lock(&m_libraryLock);
        delete static_cast<FreeTypeFace*>(face);
    }

    // The engine takes no lock for questions about a face. Where a call may read the file or
    // change the face, the caller must keep other threads away, as CCA_FaceCache does in
    // AskLocked.
    CCA_String GetPostscriptName(void* face) override { return FaceOf(face).PostscriptName(); }
    CCA_String GetFamilyName(void* face) override { return FaceOf(face).FamilyName(); }
    CCA_WString GetFullName(void* face, unsigned short languageId) override {
        return FaceOf(face).FullName(languageId);
    }
    CCA_String GetStyleName(void* face) override { return FaceOf(face).StyleName(); }
    int IsBold(void* face) override { return FaceOf(face).BoldFlag(); }
    int IsItalic(void* face) override { return FaceOf(face).ItalicFlag(); }
    CCA_Rect GetBBox(void* face) override { return FaceOf(face).Box(); }
    int GetAscent(void* face) override { return FaceOf(face).Ascent(); }
    int GetDescent(void* face) override { return FaceOf(face).Descent(); }
    CA_FontEncodingType GetEncoding(void* face) override { return FaceOf(face).Encoding(); }

    unsigned int GlyphIndexFromCharCode(void* face, unsigned int code) override {
        return FaceOf(face).GlyphOf(code);
    }
    int GetGlyphWidth(void* face, int glyph) override { return FaceOf(face).GlyphWidth(glyph); }
    int GetGlyphHeight(void* face, int glyph) override { return FaceOf(face).GlyphHeight(glyph); }
    CCA_Rect GetGlyphBBox(void* face, int glyph) override { return FaceOf(face).GlyphBox(glyph); }
    _CA_GlyphData GetGlyphData(void* face, int glyph) override {
        return FaceOf(face).GlyphData(glyph);
    }
    // The path passes to the caller, who must delete it. The same holds for the bitmap below.
    CCA_Path* GetGlyphPath(void* face, unsigned int glyph, int weight, int italic) override {
        return FaceOf(face).GlyphPath(glyph, weight, italic).release();
    }
    CCA_Dib* GetGlyphBitmap(void* face, unsigned int glyph, const CCA_Matrix* matrix,
                            CA_GlyphBitmapType type, int weight, int italic,
                            CCA_Point& origin) override {
        // The face takes the matrix by reference, so null has to be turned away here; origin then
        // stays untouched.
        if (!matrix)
            return nullptr;
        return FaceOf(face).GlyphBitmap(glyph, *matrix, type, weight, italic, origin).release();
    }

private:
    // One body serves both kinds of source, a span of bytes and a stream reader, and passes either
    // on to Open.
    void* NewFace(auto&& source, int faceIndex) {
        CCA_MutexLock lock(&m_libraryLock);
        // Declared after the lock, so a face that fails to open is destroyed while the library is
        // still locked, just as in ReleaseFace.
        auto face = MakeUnique<FreeTypeFace>();
        return face && face->Open(m_library.get(), source, faceIndex) ? face.release() : nullptr;
    }

    // The library goes when the engine does, and releasing a face needs the engine's lock, so
    // every face must be released before the engine is destroyed.
    FreeTypeLibrary m_library = NewFreeTypeLibrary();  // Without one, every face fails to open.
    CCA_MutexObject m_libraryLock;                     // For the library's lists of faces.
};

}  // namespace
}  // namespace tessel

ICA_FontEngine::~ICA_FontEngine() = default;

// The caller owns the engine. It is returned even if the library could not be set up, and the
// failure then shows when a face is opened.
ICA_FontEngine* ICA_FontEngine::CreateFreetypeEngine() {
    return new tessel::CCA_FontEngine;
}
