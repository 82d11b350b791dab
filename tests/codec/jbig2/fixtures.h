// What the tests of the JBIG2 decoder share: the public test files, and data written out bit by
// bit.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/codec_test.h"
#include "support/test_files.h"

namespace tessel::test {

// The bytes of the public test file that `name` names under jbig2/, such as "valid/bitmap.jbig2";
// none when no single file answers for it.
inline Bytes Jbig2CorpusFile(const std::string& name) {
    const std::string path = TestFile("jbig2/" + name);
    return path.empty() ? Bytes() : ReadFile(path);
}

// The pages that jbig2dec makes of a file, in order. The file is written into `folder`.
inline std::vector<Picture> Jbig2decPages(const TempDir& folder, const Bytes& file) {
    WriteFile(folder / "file.jb2", file);
    EXPECT_EQ(folder.Run("jbig2dec -t pbm -o pages.pbm file.jb2 2>&1"), "");
    const Bytes pbm = ReadFile(folder / "pages.pbm");
    std::vector<Picture> pages;
    std::size_t at = 0;
    while (at + 2 < pbm.size() && pbm[at] == 'P' && pbm[at + 1] == '4') {
        const std::string text(pbm.begin() + at, pbm.begin() + std::min(at + 32, pbm.size()));
        int width = 0, height = 0, length = 0;
        EXPECT_EQ(std::sscanf(text.c_str(), "P4 %d %d%n", &width, &height, &length), 2);
        at += length + 1;
        Picture page = {width, height, {}};
        const std::size_t pitch = (width + 7) / 8;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool black = pbm.at(at + y * pitch + x / 8) >> (7 - x % 8) & 1;
                page.pixels.push_back(black ? 0xFF000000 : 0xFFFFFFFF);
            }
        }
        at += pitch * height;
        pages.push_back(std::move(page));
    }
    return pages;
}

// Its first page; an empty picture when it makes none.
inline Picture Jbig2decPage(const TempDir& folder, const Bytes& file) {
    std::vector<Picture> pages = Jbig2decPages(folder, file);
    return pages.empty() ? Picture{} : std::move(pages.front());
}

// The project keeps every file that these tests read, so one that is missing fails the test.
#define TESSEL_CORPUS_FILE(variable, name)                        \
    const Bytes variable = ::tessel::test::Jbig2CorpusFile(name); \
    ASSERT_FALSE((variable).empty()) << "no single test file answers for jbig2/" << (name)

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
