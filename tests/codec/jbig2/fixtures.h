// What the tests of the JBIG2 decoder share: the public test files, found through TESSEL_CORPUS,
// and data written out bit by bit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "codec/codec_test.h"

namespace tessel::test {

// The file's bytes; none when the folder is not set or the file is not there, and the caller skips.
inline Bytes Jbig2CorpusFile(const std::string& name) {
    const char* folder = std::getenv("TESSEL_CORPUS");
    if (!folder)
        return {};
    const std::string path = std::string(folder) + "/jbig2/" + name;
    return std::filesystem::exists(path) ? ReadFile(path) : Bytes();
}

#define TESSEL_CORPUS_FILE(variable, name)                        \
    const Bytes variable = ::tessel::test::Jbig2CorpusFile(name); \
    if ((variable).empty())                                       \
    GTEST_SKIP() << "TESSEL_CORPUS does not hold jbig2/" << (name)

// Bytes from a string of 0s and 1s, most significant bit first and padded with 0s. Spaces are for
// the reader.
inline Bytes Bits(std::string_view text) {
    Bytes bytes;
    int count = 0;
    for (const char c : text) {
        if (c == ' ')
            continue;
        if (count % 8 == 0)
            bytes.push_back(0);
        bytes.back() |= (c == '1') << (7 - count % 8);
        ++count;
    }
    return bytes;
}

}  // namespace tessel::test
