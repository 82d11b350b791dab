// What the tests of the JBIG2 decoder share: the public test files, found through TESSEL_CORPUS,
// and data written out bit by bit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "codec/codec_test.h"

namespace tessel::test {

// The bytes of the file of the public test suite whose name is `name` (such as
// "valid/bitmap.jbig2") or ends with a dash and `name`, as the suites' names begin with where they
// come from. None when the folder is not set or no single file matches, and the caller skips.
inline Bytes Jbig2CorpusFile(const std::string& name) {
    const char* corpus = std::getenv("TESSEL_CORPUS");
    if (!corpus)
        return {};
    const std::filesystem::path wanted = std::filesystem::path(corpus) / "jbig2" / name;
    const std::string tail = "-" + wanted.filename().string();
    std::error_code error;
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(wanted.parent_path(), error)) {
        const std::string file = entry.path().filename().string();
        if (file == wanted.filename() || file.ends_with(tail)) {
            if (!found.empty())
                return {};
            found = entry.path().string();
        }
    }
    return found.empty() ? Bytes() : ReadFile(found);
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
