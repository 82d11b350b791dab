// The operations that take a reader over only when they succeed, for readers that have an owner.
// Either way the reader is gone afterwards.
#pragma once

#include <tessel/font.h>
#include <tessel/font_mgr.h>

#include "foundation/stream_util.h"

namespace tessel {

inline bool LoadFromReader(CCA_Font& font, ReaderPtr reader) {
    if (!font.LoadFromStream(reader.get(), 1))
        return false;
    static_cast<void>(reader.release());
    return true;
}

// The face that is open under `key`, or else one over the reader that `makeReader` returns. An
// empty key is one for which memory ran out, and gives null.
CCA_FaceCache* FindOrOpenFace(CCA_FontMgr& manager, const CCA_String& key, int faceIndex,
                              auto makeReader) {
    if (key.IsEmpty())
        return nullptr;
    if (CCA_FaceCache* face = manager.RetrieveFontFace(key, faceIndex))
        return face;
    ReaderPtr reader = makeReader();
    CCA_FaceCache* face = manager.NewFontFace(key, reader.get(), faceIndex);
    if (face)
        static_cast<void>(reader.release());
    return face;
}

}  // namespace tessel
