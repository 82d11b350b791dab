// JP2 files and bare JPEG 2000 codestreams, at a reduced resolution and in part where that is
// wanted.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <optional>

#include "codec/codecs.h"
#include "codec/file_source.h"
#include "codec/jp2_image.h"
#include "codec/jp2_survey.h"
#include "codec/signatures.h"
#include "codec/subsampling.h"

namespace tessel {
namespace {

using OpjStreamPtr = std::unique_ptr<opj_stream_t, Calls<opj_stream_destroy>>;
using OpjCodecPtr = std::unique_ptr<opj_codec_t, Calls<opj_destroy_codec>>;

constexpr auto kCodestreamSignature = "\xFF\x4F\xFF\x51"sv;

// An image of no more pixels than this, once reduced, is always decoded whole.
constexpr std::int64_t kSmallImage = 2048 * 2048;
// What OpenJPEG may spend on the samples of a decoding, beside the bitmap: in proportion to the
// bitmap, and never more than this.
constexpr double kMostWorkingBytes = 2.0 * (1 << 30);
// Four components of 32-bit samples, held twice over while a tile is decoded, take eight times
// their bitmap. Components that are never shown may take as much again, and so much more.
constexpr double kWorkingBytesPerDibByte = 16;
constexpr double kSpareWorkingBytes = 64 << 20;
constexpr std::uint32_t kColours = 3;

bool Fail(const char* message) {
    std::fputs(message, stderr);
    return false;
}

void PrintMessage(const char* level, const char* message) {
    std::fprintf(stderr, "[%s] %s", level, message);
}

FileSource& SourceOf(void* user) {
    return *static_cast<FileSource*>(user);
}

OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T size, void* user) {
    constexpr auto kEndOfStream = static_cast<OPJ_SIZE_T>(-1);
    FileSource& source = SourceOf(user);
    const std::size_t count = std::min<std::uint64_t>(size, source.Size() - source.Position());
    const bool read = count > 0 && source.Read({static_cast<std::uint8_t*>(buffer), count});
    return read ? count : kEndOfStream;
}

OPJ_BOOL SeekSource(OPJ_OFF_T offset, void* user) {
    FileSource& source = SourceOf(user);
    return offset >= 0 && source.Seek(std::min<std::uint64_t>(offset, source.Size()));
}

OPJ_OFF_T SkipSource(OPJ_OFF_T count, void* user) {
    const auto target = CheckedAdd<OPJ_OFF_T>(SourceOf(user).Position(), count);
    return target && SeekSource(*target, user) ? count : -1;
}

std::optional<OPJ_CODEC_FORMAT> DetectContainer(FileSource& source) {
    std::array<std::uint8_t, kJp2Signature.size()> start;
    if (!source.ReadAt(0, start))
        return std::nullopt;
    if (StartsWith(start, kJp2Signature) || StartsWith(start, kJp2ShortSignature))
        return OPJ_CODEC_JP2;
    return StartsWith(start, kCodestreamSignature) ? std::optional(OPJ_CODEC_J2K) : std::nullopt;
}

// A bare codestream names no colour space, but only chroma is ever subsampled.
bool IsSycc(const opj_image_t& image) {
    const bool looksLikeSycc =
        image.numcomps == 3 && image.comps[0].dx == image.comps[0].dy && image.comps[1].dx != 1;
    return image.color_space == OPJ_CLRSPC_SYCC || looksLikeSycc;
}

// Puts the component that the file marks as opacity behind the colour that is shown, and frees
// those that are not shown. Gives whether there is alpha.
bool PutAlphaLast(opj_image_t& image) {
    const auto components = ComponentsOf(image);
    const auto alpha = std::find_if(components.begin(), components.end(),
                                    [](const opj_image_comp_t& c) { return c.alpha != 0; });
    if (alpha == components.end() || components.size() < 2)
        return components.size() == 2;
    const opj_image_comp_t opacity = *alpha;
    const auto alphaIndex = static_cast<std::size_t>(alpha - components.begin());
    const bool isGray = components.size() - 1 < kColours || image.color_space == OPJ_CLRSPC_GRAY;
    const std::size_t wanted = isGray ? 1 : kColours;
    std::size_t colours = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i == alphaIndex)
            continue;
        if (colours < wanted)
            components[colours++] = components[i];
        else
            opj_image_data_free(components[i].data);
    }
    components[colours] = opacity;
    image.numcomps = static_cast<OPJ_UINT32>(colours + 1);
    return true;
}

DibPtr ToRgbDib(opj_image_t& image) {
    // Asked first, because a gray profile turns two components into four.
    const bool hasAlpha = PutAlphaLast(image);
    const bool converted =
        (!IsSycc(image) || CA_OpjSyccToRgb(&image)) && CA_OpjApplyIccProfile(&image);
    DibPtr dib = converted ? CA_OpjImageToDib(&image, hasAlpha) : nullptr;
    if (!dib)
        Fail("[ERROR] failed to decode image\n");
    return dib;
}

class CCA_Jp2Decoder final : public ImageDecoder {
    bool ReadHeader() override {
        const bool opened = OpenStream() && OpenCodec() && ReadMainHeader();
        if (!opened)
            Close();
        return opened;
    }

    DibPtr DecodeImage(const DecodeRequest& request) override {
        if (request.partial)
            *request.partial = 0;
        const bool decoded = m_codec && Select(request) && DecodeSamples();
        const OpjImagePtr image = std::move(m_image);
        Close();
        return decoded ? ToRgbDib(*image) : nullptr;
    }

    bool OpenStream() {
        m_stream.reset(opj_stream_default_create(OPJ_TRUE));
        if (!m_stream)
            return Fail("ERROR -> failed to create the stream from the file\n");
        opj_stream_set_user_data(m_stream.get(), &m_source.emplace(Reader()), nullptr);
        opj_stream_set_user_data_length(m_stream.get(), m_source->Size());
        opj_stream_set_read_function(m_stream.get(), ReadSource);
        opj_stream_set_skip_function(m_stream.get(), SkipSource);
        opj_stream_set_seek_function(m_stream.get(), SeekSource);
        return true;
    }

    bool OpenCodec() {
        const std::optional<OPJ_CODEC_FORMAT> container = DetectContainer(*m_source);
        if (!container)
            return Fail("ERROR -> Not a valid JPEG2000 file!\n");
        m_survey = (*container == OPJ_CODEC_JP2 ? SurveyJp2File : SurveyJp2Codestream)(*m_source);
        m_source->Seek(0);

        m_codec.reset(opj_create_decompress(*container));
        opj_codec_t* codec = m_codec.get();
        opj_set_info_handler(
            codec, [](auto* text, void*) { PrintMessage("INFO", text); }, nullptr);
        opj_set_warning_handler(
            codec, [](auto* text, void*) { PrintMessage("WARNING", text); }, nullptr);
        opj_set_error_handler(
            codec, [](auto* text, void*) { PrintMessage("ERROR", text); }, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        return opj_setup_decoder(codec, &parameters) ||
               Fail("ERROR -> j2k_dump: failed to setup the decoder\n");
    }

    bool ReadMainHeader() {
        opj_image_t* image = nullptr;
        const bool read =
            m_survey.canReadHeader && opj_read_header(m_stream.get(), m_codec.get(), &image);
        m_image.reset(image);
        if (!read || !image || m_source->HasFailed())
            return Fail("ERROR -> j2k_to_image: failed to read the header\n");
        const int width = CheckedCast<int>(image->x1).value_or(0);
        const int height = CheckedCast<int>(image->y1).value_or(0);
        if (image->numcomps == 0 || width == 0 || height == 0)
            return false;
        SetSize(width, height);
        return true;
    }

    // Chooses the resolution and the area to decode.
    bool Select(const DecodeRequest& request) {
        const CCA_Size wanted = request.size ? *request.size : CCA_Size();
        const int halvings = Reduce(wanted);
        const std::int64_t pixels = std::int64_t{GetWidth()} * GetHeight() >> 2 * halvings;
        const bool inPart = pixels > kSmallImage && wanted.width > 0 && wanted.height > 0 &&
                            request.rect && !request.rect->IsEmpty();
        if (inPart && request.partial)
            *request.partial = 1;
        // OpenJPEG takes four zeros for the whole image.
        const CCA_Rect area = inPart ? ToFullSize(*request.rect, wanted) : CCA_Rect();
        return opj_set_decode_area(m_codec.get(), m_image.get(), area.left, area.top, area.right,
                                   area.bottom) ||
               Fail("ERROR -> opj_decompress: failed to set the decoded area\n");
    }

    // Halves the resolution as often as the wanted size and the codestream allow; gives how often.
    int Reduce(CCA_Size wanted) {
        const unsigned int reduction = ReductionTowards(wanted, {GetWidth(), GetHeight()});
        // OpenJPEG keeps a number that it has refused, so even 0 must be asked for.
        int halvings = std::countr_zero(reduction);
        while (!opj_set_decoded_resolution_factor(m_codec.get(), halvings) && halvings > 0)
            --halvings;
        return halvings;
    }

    CCA_Rect ToFullSize(const CCA_Rect& rect, CCA_Size size) {
        const auto x = [&](double value) { return SaturateToInt(value * GetWidth() / size.width); };
        const auto y = [&](double value) {
            return SaturateToInt(value * GetHeight() / size.height);
        };
        return {x(rect.left), y(rect.top), x(rect.right), y(rect.bottom)};
    }

    bool DecodeSamples() {
        return (IsAffordable() && opj_decode(m_codec.get(), m_stream.get(), m_image.get()) &&
                opj_end_decompress(m_codec.get(), m_stream.get()) && !m_source->HasFailed()) ||
               Fail("ERROR -> opj_decompress: failed to decode image!\n");
    }

    // By now the components have the size that the resolution and the area give them.
    bool IsAffordable() const {
        const auto components = ComponentsOf(*m_image);
        const std::uint32_t count = std::max(m_image->numcomps, m_survey.paletteColumns);
        const auto fits = [count](const opj_image_comp_t& component) {
            return SampleCount(component) == 0 || OpjImageFitsDib(component, count);
        };
        if (!m_survey.canDecode || !std::all_of(components.begin(), components.end(), fits))
            return false;
        const double dibBytes = OpjImageDibBytes(components.front(), count);
        return WorkingBytes() <=
               std::min(kMostWorkingBytes, kSpareWorkingBytes + kWorkingBytesPerDibByte * dibBytes);
    }

    // OpenJPEG holds every component of the image as 32-bit samples, at the resolution and over
    // the area asked for, and while it decodes a tile, that tile's components beside them. A
    // palette adds its own components before it lets go of the one that it looks up.
    double WorkingBytes() const {
        const opj_image_t& image = *m_image;
        double samples = 0;
        for (const opj_image_comp_t& component : ComponentsOf(image))
            samples += static_cast<double>(SampleCount(component));
        samples += static_cast<double>(m_survey.paletteColumns) *
                   static_cast<double>(SampleCount(image.comps[0]));
        opj_codestream_info_v2_t* info = opj_get_cstr_info(m_codec.get());
        if (info && info->tw * std::uint64_t{info->th} > 1) {
            const double width = std::max(image.x1 - image.x0, 1u);
            const double height = std::max(image.y1 - image.y0, 1u);
            samples *= 1 + std::min(info->tdx / width, 1.0) * std::min(info->tdy / height, 1.0);
        }
        opj_destroy_cstr_info(&info);
        return samples * sizeof(OPJ_INT32);
    }

    void Close() {
        m_stream.reset();
        m_codec.reset();
        m_image.reset();
    }

    std::optional<FileSource> m_source;
    Jp2Survey m_survey;
    OpjStreamPtr m_stream;
    OpjCodecPtr m_codec;
    OpjImagePtr m_image;
};

}  // namespace

DecoderPtr MakeJp2Decoder() {
    return MakeUnique<CCA_Jp2Decoder>();
}

}  // namespace tessel
