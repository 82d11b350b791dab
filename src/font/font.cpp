// What a font answers once it has a face. Loading is in font_from_data.cpp and font_by_name.cpp.

#include <tessel/context.h>
#include <tessel/font.h>

#include "font/face_cache.h"

namespace {

using Engine = ICA_FontEngine;

// Adds the new holder to the count before the pointer is stored anywhere. Null passes through, so
// fonts without a face can be copied too.
CCA_FaceCache* Share(CCA_FaceCache* face) {
    return face ? face->AddReference() : nullptr;
}

// The engine's answer, or the empty one without a face.
template <class Result>
Result Ask(const CCA_FaceCache* face, Result (Engine::*operation)(void*)) {
    // No lock is taken here, so only operations that read what is already known about the face may
    // come this way.
    return face ? face->Ask(operation) : Result{};
}

// Arguments is deduced from both the operation and the values passed, so their types must match
// exactly: an int glyph for GetGlyphWidth, an unsigned code for GlyphIndexFromCharCode.
template <class Result, class... Arguments>
Result AskLocked(CCA_FaceCache* face, Result (Engine::*operation)(void*, Arguments...),
                 Arguments... arguments) {
    return face ? face->AskLocked(operation, arguments...) : Result{};
}

}  // namespace

ICA_Font::~ICA_Font() = default;

// A null manager stands for the context's own, so a context must exist by then. The result may
// still be null, which LoadFromStream and LoadFromData check.
CCA_Font::CCA_Font(CCA_FontMgr* manager)
    : m_manager(manager ? manager : CCA_Context::Get()->GetFontMgr()) {}

// The copy counts as a holder of its own, so each of the two fonts drops one reference when it
// lets the face go.
CCA_Font::CCA_Font(const CCA_Font& source)
    : ICA_Font(), m_face(Share(source.m_face)), m_manager(source.m_manager) {}

CCA_Font::~CCA_Font() {
    ReleaseFace();
}

void CCA_Font::Copy(const CCA_Font& source) {
    // The new face is shared before the old one is released. If source is this very font,
    // releasing first would clear source.m_face as well and the face would be lost; in this order
    // a count of 1 goes to 2 and back to 1.
    CCA_FaceCache* face = Share(source.m_face);
    ReleaseFace();
    m_face = face;
}

void CCA_Font::ReleaseFace() {
    if (m_face)
        m_face->DropReference();
    // Clearing the pointer keeps a later release, such as the destructor's, from dropping the same
    // reference twice.
    m_face = nullptr;
}

// The handle stays the property of the face, which releases it in its destructor, so callers must
// not release it.
void* CCA_Font::GetFontFace() const {
    return m_face ? m_face->Handle() : nullptr;
}

// This name and the full name are read from the file on first use, hence the lock.
CCA_String CCA_Font::GetPostscriptName() {
    return AskLocked(m_face, &Engine::GetPostscriptName);
}

CCA_WString CCA_Font::GetFullName(unsigned short languageId) {
    return AskLocked(m_face, &Engine::GetFullName, languageId);
}

CCA_String CCA_Font::GetFamilyName() {
    return Ask(m_face, &Engine::GetFamilyName);
}

CCA_String CCA_Font::GetStyleName() {
    return Ask(m_face, &Engine::GetStyleName);
}

int CCA_Font::IsBold() const {
    return Ask(m_face, &Engine::IsBold);
}

int CCA_Font::IsItalic() const {
    return Ask(m_face, &Engine::IsItalic);
}

CCA_Rect CCA_Font::GetBBox() {
    return Ask(m_face, &Engine::GetBBox);
}

int CCA_Font::GetAscent() const {
    return Ask(m_face, &Engine::GetAscent);
}

int CCA_Font::GetDescent() const {
    return Ask(m_face, &Engine::GetDescent);
}

CA_FontEncodingType CCA_Font::GetEncoding() {
    return Ask(m_face, &Engine::GetEncoding);
}

// Measuring a glyph may read the file or change the face, so it needs the face's lock even in a
// const method.
int CCA_Font::GetGlyphWidth(int glyph) const {
    return AskLocked(m_face, &Engine::GetGlyphWidth, glyph);
}

int CCA_Font::GetGlyphHeight(int glyph) const {
    return AskLocked(m_face, &Engine::GetGlyphHeight, glyph);
}

CCA_Rect CCA_Font::GetGlyphBBox(int glyph) {
    return AskLocked(m_face, &Engine::GetGlyphBBox, glyph);
}

_CA_GlyphData CCA_Font::GetGlyphData(int glyph) {
    return AskLocked(m_face, &Engine::GetGlyphData, glyph);
}

unsigned int CCA_Font::GlyphIndexFromCharCode(unsigned int code) const {
    return AskLocked(m_face, &Engine::GlyphIndexFromCharCode, code);
}

// Codes are taken to be Unicode already: 0x41 gives 0x41, with or without a face.
// CharCodeFromUnicode is the same in reverse.
unsigned int CCA_Font::UnicodeFromCharCode(unsigned int code) const {
    return code;
}

unsigned int CCA_Font::CharCodeFromUnicode(unsigned int unicode) const {
    return unicode;
}

CCA_Path* CCA_Font::GetGlyphPath(unsigned int glyph, int weight, int italic) {
    return m_face ? m_face->GetGlyphPath(glyph, weight, italic) : nullptr;
}

CCA_Dib* CCA_Font::GetGlyphBitmap(unsigned int glyph, const CCA_Matrix* matrix,
                                  CA_GlyphBitmapType type, int weight, int italic,
                                  CCA_Point& origin) {
    // The matrix is dereferenced below, and only these two types are passed on. On this early
    // return origin is left as it was.
    if (!m_face || !matrix || (type != CA_GlyphBitmapType_Mono && type != CA_GlyphBitmapType_Gray))
        return nullptr;
    return m_face->GetGlyphBitmap(glyph, *matrix, type, weight, italic, origin);
}
