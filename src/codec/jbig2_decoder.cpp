#include <algorithm>

#include "codec/codecs.h"
#include "codec/jbig2_format.h"
#include "codec/jbig2_memory.h"
#include "codec/jump_guard.h"
#include "codec/whole_file.h"

namespace tessel {
namespace {

// Placing a symbol costs time and next to no data, so a page may not have more symbols than pixels.
bool IsReasonable(const Jbig2Page& page) {
    constexpr std::uint32_t kLongPage = 1 << 14;
    return FitsDibLimit(page.width, page.height.value_or(1), CA_DibFormat_Palette1) &&
           page.symbolCount <= std::uint64_t{page.width} * page.height.value_or(kLongPage);
}

// Room for the page with its regions and halftone planes, for the symbols that a file of this size
// may hold, and for tables.
std::uint64_t BudgetFor(const Jbig2Page& page) {
    constexpr std::uint64_t kPerPageByte = 32;
    constexpr std::uint64_t kPerFileByte = 256;
    constexpr std::uint64_t kForTables = 4 << 20;
    constexpr std::uint64_t kMost = 4 * kMaxDibBytes;
    const std::uint64_t pitch = PitchOf(static_cast<int>(page.width), CA_DibFormat_Palette1);
    const std::uint64_t pageBytes = page.height ? pitch * *page.height : kMaxDibBytes;
    return std::min(kPerPageByte * pageBytes + kPerFileByte * page.bytes.size() + kForTables,
                    kMost);
}

DibPtr ToDib(const Jbig2Image& page) {
    constexpr Colour kPalette[] = {kWhite, kBlack};
    DibPtr dib = MakeDib(page.width, page.height, CA_DibFormat_Palette1);
    if (!dib || !HoldPalette(*dib, kPalette))
        return nullptr;
    for (int y = 0; y < dib->GetHeight(); ++y)
        std::copy_n(page.data + std::size_t{page.stride} * y, RowBytes(*dib), dib->GetScanline(y));
    return dib;
}

// Prints nothing, and gives up on a file that draws warnings without end, which jbig2dec would go
// on with for minutes.
struct MessageSink {
    static constexpr int kMostWarnings = 1 << 16;

    static void Receive(void* self, const char*, Jbig2Severity severity, std::uint32_t) {
        auto& sink = *static_cast<MessageSink*>(self);
        if (severity == JBIG2_SEVERITY_WARNING && ++sink.warnings > kMostWarnings)
            std::longjmp(sink.recoveryPoint, 1);
    }

    std::jmp_buf& recoveryPoint;
    int warnings = 0;
};

// The result lives in `memory`, and so does jbig2dec's context. Null on failure.
const Jbig2Image* RunDecoder(const Jbig2Page& page, Jbig2Memory& memory) {
    MessageSink sink = {memory.recoveryPoint};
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
    if (!page || !IsReasonable(*page))
        return nullptr;
    Jbig2Memory memory(BudgetFor(*page));
    const Jbig2Image* image = RunDecoder(*page, memory);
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
