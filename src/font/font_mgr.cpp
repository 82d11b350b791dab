/*
 * Keeps font files under their keys and hands out their faces with a reference for the caller. A
 * request first looks for the file under the manager's lock, enters a new one while still holding
 * it, and opens faces of a known file after letting go. Returning a face only lowers its count.
 */
#include <tessel/font.h>
#include <tessel/font_mgr.h>

#include "font/face_cache.h"

using tessel::CCA_FontFileEntry;

namespace {

// On success the spare reader belongs to this function, which deletes it because the file reads
// through its own. On failure the caller keeps it.
CCA_FaceCache* OpenFaceOfKnownFile(CCA_FontFileEntry& file, ICA_StreamReader* spareReader,
                                   int faceIndex) {
    CCA_FaceCache* face = file.FindOrOpenFace(faceIndex);
    // For another face of a collection, a caller may well pass the same reader again.
    if (face && spareReader != &file.Reader())
        delete spareReader;
    return face;
}

}  // namespace

CCA_FontMgr::CCA_FontMgr() = default;
CCA_FontMgr::~CCA_FontMgr() = default;

CCA_FaceCache* CCA_FontMgr::NewFontFace(const CCA_String& key, ICA_StreamReader* reader,
                                        int faceIndex) {
    CCA_FontFileEntry* known = nullptr;
    {
        // Held until a new file is entered, so that two threads with the same file get one face.
        CCA_MutexLock lock(&m_lock);
        // FindFile takes the same lock again, so the mutex must let one thread lock it twice.
        known = FindFile(key);
        if (!known)
            return reader ? OpenNewFile(key, *reader, faceIndex) : nullptr;
    }
    // The pointer is used without the manager's lock, which relies on files staying in the manager
    // once they are entered.
    return OpenFaceOfKnownFile(*known, reader, faceIndex);
}

CCA_FaceCache* CCA_FontMgr::RetrieveFontFace(const CCA_String& key, int faceIndex) {
    CCA_FontFileEntry* file = FindFile(key);
    return file ? file->FindFace(faceIndex) : nullptr;
}

void CCA_FontMgr::ReturnFontFace(CCA_FaceCache* face) {
    if (face)
        face->DropReference();
}

// The reader is borrowed from the file and must not be deleted. Null and other kinds of font give
// null.
ICA_StreamReader* CCA_FontMgr::GetFontDataFromFont(const ICA_Font* font) const {
    const auto* ours = dynamic_cast<const CCA_Font*>(font);
    const CCA_FaceCache* face = ours ? ours->GetFontFaceCache() : nullptr;
    return face ? &face->File().Reader() : nullptr;
}

CCA_FontFileEntry* CCA_FontMgr::FindFile(const CCA_String& key) {
    CCA_MutexLock lock(&m_lock);
    unsigned int hash = 0;
    const auto* found = m_files.GetAssocAt(key, hash);
    return found ? found->value.get() : nullptr;
}

CCA_FaceCache* CCA_FontMgr::OpenNewFile(const CCA_String& key, ICA_StreamReader& reader,
                                        int faceIndex) {
    // The face is opened before the key is inserted, so a file that cannot be opened leaves no
    // entry.
    auto file = tessel::MakeUnique<CCA_FontFileEntry>(reader);
    CCA_FaceCache* face = file ? file->FindOrOpenFace(faceIndex) : nullptr;
    auto* slot = face ? m_files.Insert(key) : nullptr;
    if (!slot)
        return nullptr;
    // Comes only after the last step that can fail: until now, destroying the file would have left
    // the reader to the caller.
    file->KeepReader();
    *slot = std::move(file);
    return face;
}
