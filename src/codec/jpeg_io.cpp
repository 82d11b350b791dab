/*
 * Lets libjpeg pull a picture out of a stream reader or push one into a stream writer, through one
 * buffer in each direction. Each manager extends libjpeg's own struct, so the callbacks get from
 * `src` or `dest` back to the stream by a downcast. The managers live in the pool of the libjpeg
 * object, so that object must be created before they are set. Failures leave by a longjmp, so the
 * callbacks keep no local that needs a destructor.
 */
#include "codec/jpeg_io.h"

#include <algorithm>
#include <array>
#include <new>

#include <jerror.h>

#include "foundation/stream_util.h"

namespace tessel {
namespace {

// libjpeg falls back on slower entropy coding in the last few kilobytes of a buffer.
constexpr std::size_t kBufferBytes = 64 * 1024;

constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

struct CA_JpgSourceMgr : jpeg_source_mgr {
    ICA_StreamReader* reader;
    // A position of the reader, not a count of bytes; UINT64_MAX sets no limit.
    std::uint64_t end;
    bool atStart;
    std::array<JOCTET, kBufferBytes> buffer;
};

struct CA_JpgDestMgr : jpeg_destination_mgr {
    ICA_StreamWriter* writer;
    std::array<JOCTET, kBufferBytes> buffer;
};

// An uninitialised record that libjpeg frees with the object.
template <class Record>
Record* AllocateInPool(auto* info) {
    const auto common = reinterpret_cast<j_common_ptr>(info);
    return new (info->mem->alloc_small(common, JPOOL_PERMANENT, sizeof(Record))) Record;
}

CA_JpgSourceMgr& SourceOf(j_decompress_ptr info) {
    return *static_cast<CA_JpgSourceMgr*>(info->src);
}

boolean FillInput(j_decompress_ptr info) {
    CA_JpgSourceMgr& source = SourceOf(info);
    const std::uint64_t position = source.reader->GetPosition();
    // With the end at 100000 and the reader at 65536, at most 34464 bytes are taken. Past the end
    // this is 0 instead of a wrapped difference.
    const std::uint64_t left = source.end - std::min(position, source.end);
    const std::size_t count = std::min<std::uint64_t>(
        {RemainingBytes(*source.reader), left, std::uint64_t{kBufferBytes}});
    if (count > 0) {
        if (!Read(*source.reader, std::span(source.buffer).first(count)))
            ERREXIT(info, JERR_FILE_READ);
        source.next_input_byte = source.buffer.data();
        source.bytes_in_buffer = count;
    } else {
        // A source that is empty from the outset is an error. One that runs dry later gets an end
        // marker, so that libjpeg finishes with what it has.
        if (source.atStart)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source.next_input_byte = kEndOfImage;
        source.bytes_in_buffer = sizeof kEndOfImage;
    }
    source.atStart = false;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr& source = *info->src;
    auto left = static_cast<std::size_t>(std::max(count, 0L));
    // Skipping 1000 bytes with 300 buffered drops those and refills with 700 to go. An exact fit
    // leaves the buffer empty, and libjpeg asks for more when it next reads.
    while (left > source.bytes_in_buffer) {
        left -= source.bytes_in_buffer;
        FillInput(info);
    }
    source.next_input_byte += left;
    source.bytes_in_buffer -= left;
}

// Writes the first `count` bytes of the buffer and makes all of it free.
void Drain(j_compress_ptr info, std::size_t count) {
    auto& destination = *static_cast<CA_JpgDestMgr*>(info->dest);
    if (!Write(*destination.writer, std::span(destination.buffer).first(count)))
        ERREXIT(info, JERR_FILE_WRITE);
    destination.next_output_byte = destination.buffer.data();
    destination.free_in_buffer = kBufferBytes;
}

}  // namespace

void CA_JpgErrorExit(j_common_ptr common) {
    std::longjmp(*static_cast<std::jmp_buf*>(common->client_data), -1);
}

void CA_JpgSetSourceMgr(j_decompress_ptr decompressor, ICA_StreamReader* reader) {
    if (!decompressor->src)
        decompressor->src = AllocateInPool<CA_JpgSourceMgr>(decompressor);
    CA_JpgSourceMgr& source = SourceOf(decompressor);
    source.init_source = [](j_decompress_ptr info) { SourceOf(info).atStart = true; };
    source.fill_input_buffer = FillInput;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = [](j_decompress_ptr) {};
    source.next_input_byte = nullptr;
    source.bytes_in_buffer = 0;
    source.reader = reader;
    // Setting the source lifts an earlier limit, so CA_JpgEndSourceAt() has to come after this.
    source.end = UINT64_MAX;
}

void CA_JpgEndSourceAt(j_decompress_ptr decompressor, std::uint64_t position) {
    SourceOf(decompressor).end = position;
}

void CA_JpgSetDestMgr(j_compress_ptr compressor, ICA_StreamWriter* writer) {
    auto* destination = AllocateInPool<CA_JpgDestMgr>(compressor);
    destination->init_destination = [](j_compress_ptr info) { Drain(info, 0); };
    destination->empty_output_buffer = [](j_compress_ptr info) -> boolean {
        // libjpeg may not have brought `free_in_buffer` up to date when it calls this, so the
        // whole buffer is written without looking at it.
        Drain(info, kBufferBytes);
        return TRUE;
    };
    destination->term_destination = [](j_compress_ptr info) {
        Drain(info, kBufferBytes - info->dest->free_in_buffer);
    };
    destination->writer = writer;
    compressor->dest = destination;
}

}  // namespace tessel
