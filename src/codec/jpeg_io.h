// Connects libjpeg to the library's streams, and turns its errors into results.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include <tessel/stream.h>

#include "codec/jump_guard.h"

namespace tessel {

// Jumps to the recovery point that `client_data` points at.
[[noreturn]] void CA_JpgErrorExit(j_common_ptr common);

// Feeds a decompressor from the reader's position. A truncated file is ended for it, with a
// warning; a failed read is an error.
void CA_JpgSetSourceMgr(j_decompress_ptr decompressor, ICA_StreamReader* reader);
// Makes the source end at that position of the reader, as if the file were cut off there.
void CA_JpgEndSourceAt(j_decompress_ptr decompressor, std::uint64_t position);
// Sends a compressor's output to the writer's position.
void CA_JpgSetDestMgr(j_compress_ptr compressor, ICA_StreamWriter* writer);

// Owns a jpeg_compress_struct or a jpeg_decompress_struct, which the first calls must create.
template <class Info>
class JpegObject {
public:
    JpegObject() {
        m_info.err = jpeg_std_error(&m_errors);
        m_errors.error_exit = CA_JpgErrorExit;
        m_info.client_data = &m_recoveryPoint;
    }

    JpegObject(const JpegObject&) = delete;
    JpegObject& operator=(const JpegObject&) = delete;
    ~JpegObject() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&m_info)); }

    const Info* operator->() const { return &m_info; }

    // Runs `calls` on the object, under the rules of RunGuarded(). An error leaves libjpeg in no
    // state to go on, so after one nothing runs any more.
    [[nodiscard]] bool Run(auto calls) {
        m_ok = m_ok && RunGuarded(m_recoveryPoint, [&] { calls(&m_info); });
        return m_ok;
    }

private:
    Info m_info = {};
    jpeg_error_mgr m_errors = {};
    std::jmp_buf m_recoveryPoint = {};
    bool m_ok = true;
};

}  // namespace tessel
