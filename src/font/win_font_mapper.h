// The font mapper over the system's installed fonts.
#pragma once

#include <array>
#include <memory>

#include "font/mapper_base.h"
#include "font/name_matcher.h"
#include "foundation/stream_util.h"
#include "platform/system_fonts.h"

namespace tessel {

class Win_FontMapper final : public CCA_FontMapper_BaseImpl {
public:
    explicit Win_FontMapper(std::unique_ptr<platform::SystemFonts> system);

    CCA_FaceCache* MapFont(const CA_WChar* family, const CA_WChar* secondName, int charset,
                           int weight, int italic) override;
    ICA_Font* Try(unsigned int code) override;
    ICA_StreamReader* GetDefaultFontData() override;

    CCA_FontNameMatcher& GetNameMatcher() { return m_matcher; }

private:
    static constexpr std::size_t kFallbackCount = 22;

    struct Listing;

    // A face of the fallback list, once the system has named one for it.
    struct Fallback {
        CCA_Font* font = nullptr;  // Null for good when its file failed to load.
        bool known = false;
    };

    // Where a face is in the font manager.
    struct FacePlace {
        CCA_String key;
        int index = 0;
    };

    static void EnumFontNames(FontNameSet& names, void* mapper);
    static void EnumStyleProc(const char* family, const char* style, void* listing);
    static void ScanFontRegistry(const char* title, const char* path, void* listing);

    CCA_FaceCache* OpenClosest(CCA_FontMgr& manager, const platform::FontRequest& request,
                               const CCA_WString& path, FacePlace& place);
    CCA_String KeyOf(const platform::SystemFont& font);
    ReaderPtr ReadFont(const platform::SystemFont& font);
    Fallback LoadFallback(const char* name);

    std::unique_ptr<platform::SystemFonts> m_system;
    CCA_FontNameMatcher m_matcher;
    CCA_MapTemplate<CCA_WString, CCA_WString> m_fontFiles;  // Paths by name.

    // The rest is used only under the lock.
    CCA_MapTemplate<CCA_String, FacePlace> m_placesByRequest;
    CCA_MapTemplate<CCA_String, const char*> m_sourcesByKey;
    // Many of the fallback names lead to the same file, which is read only once.
    CCA_MapTemplate<CCA_String, std::unique_ptr<CCA_Font>> m_fallbacksBySource;
    std::array<Fallback, kFallbackCount> m_fallbacks{};
    CCA_MapTemplate<unsigned int, CCA_Font*> m_fallbacksByCode;
};

}  // namespace tessel
