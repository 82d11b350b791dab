// The fonts that are installed on the system. All text is UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tessel::platform {

enum class Charset { Default, Ansi, Symbol, Gb2312, Big5, ShiftJis, Hangul, Johab };

struct FontRequest {
    static constexpr int kNormalWeight = 400;

    // A family, a family with its style, or a full name; empty for the default font.
    const char* name = "";
    // Another name for the same font. It only helps to tell which script is wanted.
    const char* secondName = "";
    int weight = kNormalWeight;  // 0 for no preference.
    bool italic = false;
    Charset charset = Charset::Default;
};

// One installed face. Its texts last as long as the SystemFonts that chose it.
struct SystemFont {
    const char* faceName;
    const char* source;     // Tells the system's font files apart.
    unsigned int dataSize;  // Of the whole file or collection; 0 when the data cannot be had.
    int faceIndex;
};

// For one thread at a time.
class SystemFonts {
public:
    using StyleProc = void (*)(const char* family, const char* style, void* context);
    using FileProc = void (*)(const char* title, const char* path, void* context);

    // The fonts that are installed now.
    static std::unique_ptr<SystemFonts> Open();

    virtual ~SystemFonts() = default;

    // Reports each style of each family, in every language in which it is named.
    virtual void ListStyles(StyleProc report, void* context) = 0;
    // Reports each font file under a title such as "Arial Bold (TrueType)".
    virtual void ListFiles(FileProc report, void* context) = 0;
    // The font that comes closest, however far that is; nothing when there are no fonts.
    virtual std::optional<SystemFont> Choose(const FontRequest& request) = 0;
    // Fills `data`, which has the font's `dataSize`.
    [[nodiscard]] virtual bool ReadData(const SystemFont& font, std::span<std::uint8_t> data) = 0;
};

}  // namespace tessel::platform
