/*
 * Decodes the first image of a GIF file through giflib into a 32-bit bitmap of the whole screen's
 * size. ReadHeader opens the file and keeps giflib's handle; DecodeImage hands that to a
 * FirstFrameReader, which goes through the records to the first image, checks that it fits the
 * screen and stores its rows over the background colour. The library pulls its bytes from the
 * decoder's reader through ReadBytes. Reading goes forward only, so the order of these steps is
 * fixed and a second decode gives null.
 */
#include <algorithm>
#include <array>
#include <cstdio>

#include <gif_lib.h>

#include "codec/codecs.h"
#include "graphics/pixel_types.h"

namespace tessel {
namespace {

constexpr const char* kLibraryName = "GIF-LIB";
constexpr int kImageNumber = 1;
// Equals no index from 0 to 255, so ColoursOf leaves all colours opaque.
constexpr int kNoTransparency = -1;

struct Pass {
    int firstRow;
    int step;
};

// Together the passes visit each row once: a height of 10 gives rows 0, 8, then 4, then 2, 6, then
// 1, 3, 5, 7, 9. DrawImage relies on both tables starting with row 0.
constexpr Pass kInterlacedPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
constexpr Pass kPlainPasses[] = {{0, 1}};

using Colours = std::array<Colour, 256>;

void PrintError(int code) {
    if (const char* text = GifErrorString(code))
        std::fprintf(stderr, "GIF-LIB error: %s.\n", text);
    else
        std::fprintf(stderr, "GIF-LIB undefined error %d.\n", code);
}

void PrintFailure(const char* text) {
    std::fprintf(stderr, "\n%s: %s\n", kLibraryName, text);
}

// giflib compares the result with the count it asked for, so a failed read is reported as 0 bytes.
// UserData is the reader that ReadHeader gave to DGifOpen.
int ReadBytes(GifFileType* gif, GifByteType* buffer, int count) {
    auto& reader = *static_cast<ICA_StreamReader*>(gif->UserData);
    return Read(reader, std::span(buffer, count)) ? count : 0;
}

void CloseGif(GifFileType* gif) {
    DGifCloseFile(gif, nullptr);
}

// `block` is the start of a graphic control extension: its length, flags, delay and index.
int TransparentIndexOf(const GifByteType* block) {
    constexpr int kLength = 4;
    constexpr int kHasTransparency = 0x01;
    // The length is tested before the flags and the index are read, since a shorter block does not
    // hold them. The bytes 4, 1, 10, 0, 7 give index 7.
    const bool isTransparent = block && block[0] >= kLength && (block[1] & kHasTransparency);
    return isTransparent ? block[kLength] : kNoTransparency;
}

// An index beyond the map is black.
Colours ColoursOf(const ColorMapObject* map, int transparentIndex) {
    Colours colours;
    // All 256 entries are filled, even for a map of 4 colours, so that a one-byte index needs no
    // range check later.
    for (int i = 0; i < std::ssize(colours); ++i) {
        const GifColorType colour = map && i < map->ColorCount ? map->Colors[i] : GifColorType();
        colours[i] = MakeColour(colour.Red, colour.Green, colour.Blue,
                                i == transparentIndex ? 0 : kChannelMax);
    }
    return colours;
}

// Reads a file up to the end of its first image, once.
class FirstFrameReader {
public:
    explicit FirstFrameReader(GifFileType& gif) : m_gif(gif) {}

    // Everything that can fail for want of data is found out before the screen is allocated.
    DibPtr Decode() {
        if (!FindImage()) {
            PrintError(m_gif.Error);
            return nullptr;
        }
        if (m_hasImage && !AcceptImage())
            return nullptr;
        // The image's own map takes precedence over the screen's.
        const ColorMapObject* map = m_gif.Image.ColorMap ? m_gif.Image.ColorMap : m_gif.SColorMap;
        if (!map) {
            std::fputs("Gif Image does not have a colormap\n", stderr);
            return nullptr;
        }

        // One row of the screen's width is enough for the image too, since AcceptImage has held
        // Left + Width to SWidth.
        const auto buffer = Buffer<GifPixelType>::Allocate(m_gif.SWidth);
        if (!buffer) {
            PrintFailure("Failed to allocate memory required, aborted.");
            return nullptr;
        }
        // An image whose first row cannot be read holds nothing, and the screen would all be made
        // up.
        const std::span<GifPixelType> indices =
            buffer.span().first(m_hasImage ? m_gif.Image.Width : 0);
        if (m_hasImage && m_gif.Image.Height > 0 && !ReadRow(indices))
            return nullptr;
        DibPtr screen = MakeDib(m_gif.SWidth, m_gif.SHeight, CA_DibFormat_Bgra32);
        if (!screen) {
            PrintFailure("Failed to allocate memory required, aborted.");
            return nullptr;
        }
        const Colours colours = ColoursOf(map, m_transparentIndex);
        // When the background index is also the transparent one, the screen starts out with alpha
        // 0.
        screen->Fill(colours[Background()]);
        if (m_hasImage)
            DrawImage(colours, indices, *screen);
        return screen;
    }

private:
    GifPixelType Background() const { return static_cast<GifPixelType>(m_gif.SBackGroundColor); }

    // Reads on until an image's descriptor or the end of the file.
    bool FindImage() {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        while (record != IMAGE_DESC_RECORD_TYPE && record != TERMINATE_RECORD_TYPE) {
            if (!DGifGetRecordType(&m_gif, &record))
                return false;
            if (record == EXTENSION_RECORD_TYPE && !ReadExtension())
                return false;
        }
        // Reaching the end of the file without an image is no failure: m_hasImage stays false, and
        // Decode gives a screen of plain background if there is a colour map.
        m_hasImage = record == IMAGE_DESC_RECORD_TYPE;
        return !m_hasImage || DGifGetImageDesc(&m_gif);
    }

    bool ReadExtension() {
        int code = 0;
        GifByteType* block = nullptr;
        if (!DGifGetExtension(&m_gif, &code, &block))
            return false;
        // This must come before the loop below, which moves `block` on. The last control extension
        // before the image wins, even if it states no transparency.
        if (code == GRAPHICS_EXT_FUNC_CODE)
            m_transparentIndex = TransparentIndexOf(block);
        // The remaining sub-blocks have to be consumed up to the null that ends them, or the next
        // record type would be read from the middle of the extension.
        while (block) {
            if (!DGifGetExtensionNext(&m_gif, &block))
                return false;
        }
        return true;
    }

    bool AcceptImage() const {
        const GifImageDesc& image = m_gif.Image;
        std::fprintf(stderr, "\n%s: Image %d at (%d, %d) [%dx%d]:     ", kLibraryName, kImageNumber,
                     image.Left, image.Top, image.Width, image.Height);
        // DrawImage stores pixels without further checks and depends on this. On a screen 100
        // wide, an image at 60 that is 50 wide ends at 110 and is refused.
        if (image.Left + image.Width <= m_gif.SWidth && image.Top + image.Height <= m_gif.SHeight)
            return true;
        std::fprintf(stderr, "Image %d is not confined to screen dimension, aborted.\n",
                     kImageNumber);
        return false;
    }

    // Whatever a damaged row lacks shows the background.
    bool ReadRow(std::span<GifPixelType> indices) {
        std::ranges::fill(indices, Background());
        if (DGifGetLine(&m_gif, indices.data(), static_cast<int>(indices.size())))
            return true;
        PrintError(m_gif.Error);
        return false;
    }

    // The first row is in `indices` already. After a damaged row, LZW data cannot be resumed, so
    // the rows below it show the background.
    void DrawImage(const Colours& colours, std::span<GifPixelType> indices, CCA_Dib& screen) {
        const GifImageDesc& image = m_gif.Image;
        using Passes = std::span<const Pass>;
        for (const Pass pass : image.Interlace ? Passes(kInterlacedPasses) : Passes(kPlainPasses)) {
            for (int y = pass.firstRow; y < image.Height; y += pass.step) {
                // Decode has read row 0 already; reading again here would put the file's second
                // row in its place.
                const bool isRead = y == 0 || ReadRow(indices);
                std::uint8_t* target = screen.GetScanline(image.Left, image.Top + y);
                // Pixels replace the background and are not blended with it, so a transparent
                // index leaves alpha 0 even where the background is opaque.
                for (int x = 0; x < image.Width; ++x)
                    BgraPixel::Store(target, x, colours[indices[x]]);
                // Tested only after the row is stored, so that the pixels decoded before the
                // damage are kept.
                if (!isRead)
                    return;
            }
        }
    }

    GifFileType& m_gif;
    int m_transparentIndex = kNoTransparency;
    bool m_hasImage = false;
};

class CCA_GifDecoder final : public ImageDecoder {
    using GifPtr = std::unique_ptr<GifFileType, Calls<CloseGif>>;

    bool ReadHeader() override {
        int error = 0;
        // DGifOpen reads as far as the screen descriptor, so the size is known here before any
        // image is looked for.
        m_gif.reset(DGifOpen(&Reader(), ReadBytes, &error));
        if (!m_gif) {
            PrintError(error);
            return false;
        }
        SetSize(m_gif->SWidth, m_gif->SHeight);
        if (m_gif->SWidth == 0 || m_gif->SHeight == 0) {
            PrintFailure("invalid image size");
            return false;
        }
        return true;
    }

    DibPtr DecodeImage(const DecodeRequest&) override {
        // Moving the handle out leaves m_gif null for a later call, and closes the file on return
        // whether or not decoding succeeds.
        const GifPtr gif = std::move(m_gif);
        return gif ? FirstFrameReader(*gif).Decode() : nullptr;
    }

    GifPtr m_gif;
};

}  // namespace

DecoderPtr MakeGifDecoder() {
    return MakeUnique<CCA_GifDecoder>();
}

}  // namespace tessel
