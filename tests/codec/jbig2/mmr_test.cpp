#include "codec/jbig2/mmr.h"

#include <string_view>

#include "codec/jbig2/fixtures.h"

namespace tessel::test {
namespace {

struct Decoded {
    std::optional<std::size_t> used;
    Bytes rows;
};

Decoded DecodeRows(const Bytes& data, std::uint32_t width, std::uint32_t height) {
    const std::size_t pitch = (width + 7) / 8;
    Decoded decoded = {std::nullopt, Bytes(pitch * height)};
    decoded.used = DecodeMmr(data, {decoded.rows.data(), pitch, width, height});
    return decoded;
}

constexpr std::string_view kEndOfBlock = "000000000001 000000000001";

// Eight pixels a row, each row coded from the one above.
const std::string kRowCodes[] = {
    "001 0111 10 1",        // horizontal: 2 white, 3 black; then V0
    "1 011 1",              // V0, VR1, V0
    "0001 010 1",           // pass, VL1, V0
    "0000010 000010 1 1",   // VL3, VL2, V0, V0
    "0000011 1",            // VR3, V0
    "001 00110101 000101",  // horizontal: no white, 8 black
    "000011 1",             // VR2, V0
};
const Bytes kRows = {0x38, 0x3C, 0x01, 0x0D, 0x01, 0xFF, 0x3F};
constexpr std::uint32_t kRowCount = 7;

std::string RowCodes(std::size_t count) {
    std::string codes;
    for (std::size_t i = 0; i < count; ++i)
        codes += kRowCodes[i];
    return codes;
}

class Mmr : public LibraryTest {};

TEST_F(Mmr, DecodesEveryModeAndCountsTheEndOfBlock) {
    const Bytes data = Join({Bits(RowCodes(kRows.size()) + std::string(kEndOfBlock)), {0xFF}});
    const Decoded decoded = DecodeRows(data, 8, kRowCount);
    EXPECT_EQ(decoded.used, data.size() - 1);
    EXPECT_EQ(decoded.rows, kRows);
}

TEST_F(Mmr, EndsTheRegionAtAnEarlyEndOfBlockOrOfTheData) {
    const Bytes threeRows = Join({Bytes(kRows.begin(), kRows.begin() + 3), Bytes(4)});
    const Bytes blocked = Bits(RowCodes(3) + std::string(kEndOfBlock));
    const Decoded early = DecodeRows(blocked, 8, kRowCount);
    EXPECT_EQ(early.used, blocked.size());
    EXPECT_EQ(early.rows, threeRows);

    // The data end inside the fourth row, which stays white with those below.
    const Bytes cut = Bits(RowCodes(3) + "00000");
    const Decoded ran = DecodeRows(cut, 8, kRowCount);
    EXPECT_EQ(ran.used, cut.size());
    EXPECT_EQ(ran.rows, threeRows);
}

TEST_F(Mmr, RefusesCodesThatDoNotBelong) {
    const std::string_view cases[] = {
        "1 0000001 111",             // an extension, uncompressed mode among them
        "001 10100 10",              // a white run of 9 in a row of 8
        "011",                       // VR1 from the end of the row
        "1 000000000000 1111 1111",  // zeros that are no code, inside the data
    };
    for (const std::string_view bits : cases)
        EXPECT_EQ(DecodeRows(Bits(bits), 8, 4).used, std::nullopt) << bits;
}

TEST_F(Mmr, RefusesRowsTooWideToCount) {
    EXPECT_EQ(DecodeMmr(Bits("1"), {nullptr, 0, 1U << 31, 1}), std::nullopt);
}

// The region of the file holds the whole page, coded without an end of block.
constexpr std::size_t kRegionStart = 0x48;
constexpr std::size_t kRegionSize = 326;
constexpr std::uint32_t kSide[] = {399, 400};

Picture RowsPicture(const Bytes& rows, std::uint32_t width, std::uint32_t height) {
    Picture picture = {static_cast<int>(width), static_cast<int>(height), {}};
    const std::size_t pitch = (width + 7) / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool black = rows[y * pitch + x / 8] >> (7 - x % 8) & 1;
            picture.pixels.push_back(black ? 0xFF000000 : 0xFFFFFFFF);
        }
    }
    return picture;
}

TEST_F(Mmr, DecodesThePageOfTheTestFile) {
    TESSEL_CORPUS_FILE(file, "valid/bitmap-mmr.jbig2");
    TESSEL_CORPUS_FILE(expected, "expected/bitmap.bmp");
    const Bytes data(file.begin() + kRegionStart, file.begin() + kRegionStart + kRegionSize);
    const Decoded decoded = DecodeRows(data, kSide[0], kSide[1]);
    EXPECT_EQ(decoded.used, kRegionSize);
    EXPECT_TRUE(
        LookAlike(RowsPicture(decoded.rows, kSide[0], kSide[1]), ToPicture(Decode(expected))));

    // Cut short, it gives what it has and white below.
    const Decoded half =
        DecodeRows(Bytes(data.begin(), data.begin() + kRegionSize / 2), kSide[0], kSide[1]);
    ASSERT_EQ(half.used, kRegionSize / 2);
    const std::size_t pitch = (kSide[0] + 7) / 8;
    std::size_t same = 0;
    while (same < decoded.rows.size() && half.rows[same] == decoded.rows[same])
        ++same;
    EXPECT_GT(same, 20 * pitch);
    EXPECT_TRUE(std::all_of(half.rows.begin() + same / pitch * pitch, half.rows.end(),
                            [](std::uint8_t byte) { return byte == 0; }));
}

}  // namespace
}  // namespace tessel::test
