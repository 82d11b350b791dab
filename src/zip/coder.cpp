/*
 * Runs a Coder over memory or streams. Feed() reads a stream chunk by chunk, and its callers
 * decide where the output goes: through the fixed block of CodeChunk() to a writer, or straight
 * into memory. Success requires that the coder reported the end of its stream, not merely that the
 * input ran out. CopyStream() takes the same path with a Copier.
 */
#include "zip/coder.h"

#include <algorithm>
#include <array>

#include <libdeflate.h>

#include "foundation/stream_util.h"

namespace tessel {
namespace {

using Status = Coder::Status;

constexpr unsigned int kBlockSize = 16384;

class Copier final : public Coder {
public:
    Status Step(InBytes& in, OutBytes& out, bool last) override {
        const std::size_t count = std::min(in.size(), out.size());
        std::copy_n(in.begin(), count, out.begin());
        in = in.subspan(count);
        out = out.subspan(count);
        return last && in.empty() ? Status::Ended : Status::Going;
    }
};

// The last chunk is as long as it can be, because liblzma takes an end marker that is split over
// two chunks for damage.
unsigned int ChunkSize(unsigned int left) {
    // The chunk before the last is cut short instead: 40000 bytes are read as 16384, 7232 and
    // 16384.
    return left > kBlockSize ? std::min(left - kBlockSize, kBlockSize) : left;
}

// Hands the bytes of `in` from `offset` on to `consume`, chunk by chunk, and tells whether that saw
// its stream end.
bool Feed(ICA_StreamReader& in, unsigned int offset, auto&& consume) {
    const PositionGuard guard(in);
    if (!in.SetPosition(offset))
        return false;

    std::array<std::uint8_t, kBlockSize> block;
    // Empty input still makes one round, with an empty chunk marked as last, so that the coder can
    // finish its stream.
    for (unsigned int left = RemainingBytes(in);;) {
        const unsigned int size = ChunkSize(left);
        const OutBytes chunk(block.data(), size);
        if (!Read(in, chunk))
            return false;
        left -= size;
        const Status status = consume(chunk, left == 0);
        // A stream may end before the input does, and what follows is then left unread. One that
        // is still going after the last chunk is incomplete.
        if (status != Status::Going || left == 0)
            return status == Status::Ended;
    }
}

// Writes all that the coder can make of one chunk.
Status CodeChunk(Coder& coder, InBytes chunk, bool last, ICA_StreamWriter& out) {
    std::array<std::uint8_t, kBlockSize> block;
    for (;;) {
        OutBytes room = block;
        const Status status = coder.Step(chunk, room, last);
        if (status == Status::Failed || !Write(out, InBytes(block).first(kBlockSize - room.size())))
            return Status::Failed;
        // A full block may mean that more output is waiting, so the coder is asked again; room
        // left over means that it is done with the chunk.
        if (status == Status::Ended || !room.empty())
            return status;
    }
}

}  // namespace

// libdeflate's sum runs several times faster than zlib's, which an entry that is read pays for.
unsigned int Crc32(InBytes bytes, unsigned int before) {
    return libdeflate_crc32(before, bytes.data(), bytes.size());
}

std::optional<std::size_t> CodeBlock(Coder& coder, InBytes in, OutBytes out) {
    OutBytes room = out;
    if (coder.Step(in, room, true) != Status::Ended)
        return std::nullopt;
    return out.size() - room.size();
}

Buffer<std::uint8_t> CodeGrowing(Coder& coder, InBytes in, std::size_t limit) {
    Buffer<std::uint8_t> out;
    std::size_t produced = 0;
    Status status = Status::Going;
    while (status == Status::Going && produced == out.size() && produced < limit) {
        // For 100 bytes of input the sizes are 201, 403 and so on up to `limit`; the 1 gives empty
        // input some room too. A step that leaves room without ending the stream stops the loop,
        // since more space would not help.
        if (!out.Resize(std::min(2 * std::max(produced, in.size()) + 1, limit)))
            return {};
        OutBytes room = out.span().subspan(produced);
        status = coder.Step(in, room, true);
        produced = out.size() - room.size();
    }
    if (status != Status::Ended || !out.Resize(produced))
        return {};
    return out;
}

bool CodeStream(Coder& coder, ICA_StreamReader& in, unsigned int offset, ICA_StreamWriter& out,
                unsigned int* crc) {
    unsigned int sum = 0;
    const bool ended = Feed(in, offset, [&](InBytes chunk, bool last) {
        if (crc)
            sum = Crc32(chunk, sum);
        return CodeChunk(coder, chunk, last, out);
    });
    if (ended && crc)
        *crc = sum;
    return ended;
}

std::optional<std::size_t> CodeStream(Coder& coder, ICA_StreamReader& in, unsigned int offset,
                                      OutBytes out) {
    OutBytes room = out;
    const bool ended = Feed(in, offset, [&](InBytes chunk, bool last) {
        const Status status = coder.Step(chunk, room, last);
        // Input left over while the coder is still going means that `out` is full, and it will not
        // grow.
        return status == Status::Going && !chunk.empty() ? Status::Failed : status;
    });
    if (!ended)
        return std::nullopt;
    return out.size() - room.size();
}

bool CopyStream(ICA_StreamReader& in, ICA_StreamWriter& out, unsigned int* crc) {
    Copier copier;
    // Copies from the very start, whatever position `in` has.
    return CodeStream(copier, in, 0, out, crc);
}

}  // namespace tessel
