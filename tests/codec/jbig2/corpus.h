// The public JBIG2 test files, found through TESSEL_CORPUS.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace tessel::test
