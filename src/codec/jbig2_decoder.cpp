#include <algorithm>

#include "codec/codecs.h"
#include "codec/jbig2_format.h"
#include "codec/jbig2_memory.h"
#include "codec/jbig2_workload.h"
#include "codec/jump_guard.h"
#include "codec/whole_file.h"

namespace tessel {
namespace {

DibPtr ToDib(const Jbig2Image& page) {
    constexpr Colour kPalette[] = {kWhite, kBlack};
    DibPtr dib = MakeDib(page.width, page.height, CA_DibFormat_Palette1);
    if (!dib || !HoldPalette(*dib, kPalette))
        return nullptr;
    for (int y = 0; y < dib->GetHeight(); ++y)
        std::copy_n(page.data + std::size_t{page.stride} * y, RowBytes(*dib), dib->GetScanline(y));
    return dib;
}

// Prints nothing, and gives up on a file that takes too much work.
struct MessageSink {
    static void Receive(void* self, const char* text, Jbig2Severity, std::uint32_t) {
        auto& sink = *static_cast<MessageSink*>(self);
        sink.workload.CountMessage(text);
        if (sink.workload.IsExcessive())
            std::longjmp(sink.recoveryPoint, 1);
    }

    std::jmp_buf& recoveryPoint;
    Jbig2Workload& workload;
};

// The result lives in `memory`, and so does jbig2dec's context. Null on failure.
const Jbig2Image* RunDecoder(const Jbig2Page& page, Jbig2Memory& memory, Jbig2Workload& workload) {
    MessageSink sink = {memory.recoveryPoint, workload};
    const Jbig2Image* image = nullptr;
    const bool finished = RunGuarded(memory.recoveryPoint, [&] {
        Jbig2Ctx* context =
            jbig2_ctx_new(&memory, Jbig2Options(), nullptr, MessageSink::Receive, &sink);
        if (!context)
            return;
        const bool decoded = jbig2_data_in(context, page.bytes.data(), page.bytes.size()) >= 0;
        if (decoded && page.lacksEnd)
            jbig2_complete_page(context);
        image = jbig2_page_out(context);
    });
    return finished ? image : nullptr;
}

DibPtr DecodeJbig2(std::span<const std::uint8_t> file) {
    const std::optional<Jbig2Page> page = FindFirstJbig2Page(file);
    if (!page || !FitsDibLimit(page->width, page->grows ? 1 : page->height, CA_DibFormat_Palette1))
        return nullptr;
    Jbig2Workload workload(*page);
    Jbig2Memory memory(workload);
    const Jbig2Image* image = RunDecoder(*page, memory, workload);
    return image ? ToDib(*image) : nullptr;
}

class CCA_Jb2Decoder final : public ImageDecoder {
    bool ReadHeader() override { return true; }

    DibPtr DecodeImage(const DecodeRequest&) override {
        DibPtr dib = DecodeJbig2(WholeFile(Reader()).Bytes());
        if (dib)
            SetSize(dib->GetWidth(), dib->GetHeight());
        return dib;
    }
};

}  // namespace

DecoderPtr MakeJbig2Decoder() {
    return MakeUnique<CCA_Jb2Decoder>();
}

}  // namespace tessel
