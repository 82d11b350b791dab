/*
 * Decodes a WebP stream to a 32-bit BGRA bitmap, taking only the first frame of an animation.
 * DecodeImage splits the input with the demuxer, draws the frame onto a canvas of the file's full
 * size and converts the colours to sRGB in place. The size is set last, so only a successful
 * decode reports one.
 */
#include <webp/decode.h>
#include <webp/demux.h>

#include "codec/codecs.h"
#include "codec/icc_profile.h"
#include "codec/whole_file.h"

namespace tessel {
namespace {

using Demuxer = std::unique_ptr<WebPDemuxer, Calls<WebPDemuxDelete>>;

// The frame is drawn where the file puts it on the canvas.
DibPtr DecodeFirstFrame(const WebPDemuxer* demuxer) {
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demuxer, 1, &frame))
        return nullptr;
    const std::unique_ptr<WebPIterator, Calls<WebPDemuxReleaseIterator>> release(&frame);

    const auto width = static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH));
    const auto height = static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
    DibPtr canvas = MakeDibForOverwrite(width, height, CA_DibFormat_Bgra32);
    if (!canvas)
        return nullptr;
    // A frame as large as the canvas overwrites all of it, so only a smaller one needs the
    // background underneath.
    if (frame.width < width || frame.height < height)
        canvas->Fill(WebPDemuxGetI(demuxer, WEBP_FF_BACKGROUND_COLOR));

    // The demuxer has made sure that the frame lies within the canvas.
    const std::size_t pitch = canvas->GetPitch();
    // With a pitch of 400, a frame at x 10, y 2 starts at byte 2 * 400 + 4 * 10 = 840.
    const std::size_t offset = pitch * static_cast<std::size_t>(frame.y_offset) +
                               sizeof(std::uint32_t) * static_cast<std::size_t>(frame.x_offset);
    if (!WebPDecodeBGRAInto(frame.fragment.bytes, frame.fragment.size, canvas->GetBuffer() + offset,
                            pitch * static_cast<std::size_t>(height) - offset,
                            static_cast<int>(pitch)))
        return nullptr;
    return canvas;
}

IccProfile ReadProfile(const WebPDemuxer* demuxer) {
    WebPChunkIterator chunk;
    if (!(WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) ||
        !WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk))
        return nullptr;
    IccProfile profile = OpenIccProfile({chunk.chunk.bytes, chunk.chunk.size});
    WebPDemuxReleaseChunkIterator(&chunk);
    return profile;
}

// Without a usable profile the colours stay as they are. Alpha always does.
void ConvertToSrgb(const IccProfile& profile, CCA_Dib& dib) {
    if (const IccTransform transform =
            MakeTransformToSrgb(profile, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL)) {
        // A single run of width * height pixels relies on rows without padding, that is, a pitch
        // of 4 * width.
        cmsDoTransform(transform.get(), dib.GetBuffer(), dib.GetBuffer(),
                       dib.GetWidth() * dib.GetHeight());
    }
}

class CCA_WebPDecoder final : public ImageDecoder {
    bool ReadHeader() override { return true; }

    DibPtr DecodeImage(const DecodeRequest&) override {
        // The demuxer points into these bytes without copying them, so the file is declared first
        // and destroyed last.
        const WholeFile file(Reader());
        const WebPData data = {file.Bytes().data(), file.Bytes().size()};
        const Demuxer demuxer(WebPDemux(&data));
        DibPtr dib = demuxer ? DecodeFirstFrame(demuxer.get()) : nullptr;
        if (!dib)
            return nullptr;
        ConvertToSrgb(ReadProfile(demuxer.get()), *dib);
        SetSize(dib->GetWidth(), dib->GetHeight());
        return dib;
    }
};

}  // namespace

DecoderPtr MakeWebPDecoder() {
    return MakeUnique<CCA_WebPDecoder>();
}

}  // namespace tessel
