/*
 * Converts text between UTF-16 and the code pages, UTF-8, the local encoding and UCS-4, and checks
 * both the results and what comes back when a conversion fails. The UTF-8 test takes its expected
 * text from the platform's own converter, while the other tests compare with values written out
 * beside them. The tests run on the LibraryTest fixture, whose memory member can make allocations
 * fail.
 */
#include <random>
#include <string>

#include <tessel/string_converter.h>

#include "platform/code_page.h"
#include "support/library_test.h"

namespace tessel::test {
namespace {

using Converter = CCA_StringConverter;
using Encodings = LibraryTest;

TEST_F(Encodings, EveryCodePageConvertsBothWays) {
    // A code holds the character's bytes with the first byte lowest: the bytes B0 A1 give 0xB0 +
    // 0xA1 * 256 = 0xA1B0.
    const struct {
        CA_StringEncoding encoding;
        CA_WChar character;
        const char* bytes;
        unsigned int code;
    } cases[] = {
        {CA_StringEncoding_Ansi, u'€', "\x80", 0x80},
        {CA_StringEncoding_Arabic, 0x0627, "\xC7", 0xC7},
        {CA_StringEncoding_Greek, u'α', "\xE1", 0xE1},
        {CA_StringEncoding_Hebrew, 0x05D0, "\xE0", 0xE0},
        {CA_StringEncoding_Cyrillic, u'я', "\xFF", 0xFF},
        {CA_StringEncoding_Thai, 0x0E01, "\xA1", 0xA1},
        {CA_StringEncoding_Turkish, u'ğ', "\xF0", 0xF0},
        {CA_StringEncoding_Gb2312, u'啊', "\xB0\xA1", 0xA1B0},
        {CA_StringEncoding_Gb18030, 0x0080, "\x81\x30\x81\x30", 0x30813081},
        {CA_StringEncoding_Big5, u'中', "\xA4\xA4", 0xA4A4},
        {CA_StringEncoding_ShiftJis, u'あ', "\x82\xA0", 0xA082},
        {CA_StringEncoding_Hangul, u'가', "\xB0\xA1", 0xA1B0},
        {CA_StringEncoding_Johab, u'가', "\x88\x61", 0x6188},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(Converter::unicode_to_mbs(c.encoding, &c.character, 1), c.bytes);
        EXPECT_EQ(Converter::mbs_to_unicode(c.encoding, c.bytes), CCA_WString(c.character, 1));
        EXPECT_EQ(Converter::unicode_to_charcode(c.encoding, c.character), c.code);
        EXPECT_EQ(Converter::charcode_to_unicode(c.encoding, c.code), c.character);
    }
    // Here B0 A1 sits in the upper half above two zero bytes, and the same character must come out
    // as from 0xA1B0.
    EXPECT_EQ(Converter::charcode_to_unicode(CA_StringEncoding_Gb2312, 0xA1B00000), u'啊');
}

TEST_F(Encodings, AFailureGivesNothingRatherThanAPart) {
    // The 'a' alone would convert, but 中 has no Greek byte, so the whole result is empty.
    EXPECT_EQ(Converter::unicode_to_mbs(CA_StringEncoding_Greek, u"a中"), "");
    // The byte B0 opens a two-byte character whose second byte is absent.
    EXPECT_EQ(Converter::mbs_to_unicode(CA_StringEncoding_Gb2312, "a\xB0"), u"");
    EXPECT_EQ(Converter::mbs_to_unicode(CA_StringEncoding(13), "a"), u"");
    EXPECT_EQ(Converter::unicode_to_mbs(CA_StringEncoding(-1), u"a"), "");
    // Zero is the failure value for single characters, so a caller can't tell a failure from the
    // character zero.
    EXPECT_EQ(Converter::unicode_to_charcode(CA_StringEncoding_Greek, u'中'), 0U);
    EXPECT_EQ(Converter::charcode_to_unicode(CA_StringEncoding_Greek, 0), 0);
    EXPECT_EQ(Converter::unicode_to_utf8(u"a\xD83D"), "");
    // The length of 2 takes in the leading zero, yet nothing after it is converted.
    EXPECT_TRUE(Converter::utf8_to_unicode("\0a", 2).IsEmpty());
    EXPECT_TRUE(Converter::utf8_to_unicode(nullptr, 2).IsEmpty());
    memory.FailFrom();
    EXPECT_TRUE(Converter::utf8_to_unicode("a").IsEmpty());
}

TEST_F(Encodings, Utf8IsAcceptedAndDecodedExactlyAsByIconv) {
    // The bytes at the edges of the ranges that UTF-8 tells apart.
    const std::string edges = "a\x7F\x80\x8F\x90\x9F\xA0\xBF\xC1\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5";
    // The default seed makes each run try the same texts, so a failing round can be repeated.
    std::mt19937 random;
    for (int round = 0; round < 50'000; ++round) {
        std::string text(1 + random() % 4, 0);
        for (char& c : text)
            c = edges[random() % edges.size()];
        // UTF-16 never needs more units than UTF-8 has bytes (four bytes become two units), so
        // this room is enough.
        std::u16string expected(text.size(), 0);
        const auto size = platform::ConvertEncoding("UTF-8", platform::kWideEncoding,
                                                    std::as_bytes(std::span(text)),
                                                    std::as_writable_bytes(std::span(expected)));
        // The size is in bytes. A refused conversion has no value and leaves the expected text
        // empty, which is also the converter's answer to malformed input.
        expected.resize(size.value_or(0) / sizeof(CA_WChar));

        const CCA_WString wide = Converter::utf8_to_unicode(text.c_str());
        ASSERT_EQ(wide, expected.c_str());
        ASSERT_EQ(Converter::unicode_to_utf8(wide), size ? text.c_str() : "");
    }
}

TEST_F(Encodings, TheLocalCodePageReplacesWhatItCannotConvert) {
    // FF can't start a character, and E4 B8 is cut short by the '!'. Each of the two gives one
    // U+FFFD, and conversion resumes at the '!'.
    EXPECT_EQ(Converter::local_to_unicode("中\xFF\xE4\xB8!"), u"中\uFFFD\uFFFD!");
    // The low surrogate comes before the high one, so they form no pair and are replaced one by
    // one.
    EXPECT_EQ(Converter::unicode_to_local(u"中\xDE00\xD83D!"), "中\uFFFD\uFFFD!");
}

TEST_F(Encodings, Ucs4JoinsPairsAndKeepsLoneSurrogates) {
    const CCA_WString text(u"a😀\xD83D");
    const auto codes = Converter::unicode_to_ucs4(text);
    EXPECT_THAT(std::vector(codes.begin(), codes.end()),
                testing::ElementsAre('a', 0x1F600, 0xD83D));
    EXPECT_EQ(Converter::ucs4_to_unicode(codes.GetData(), codes.GetSize()), text);
    EXPECT_EQ(Converter::ucs4_to_unicode(codes.GetData(), 0), u"");
    // The limit counts UTF-16 units, so 2 cuts the emoji's pair and leaves its first half as a
    // code of its own.
    EXPECT_EQ(Converter::unicode_to_ucs4(text, 2).GetAt(1), 0xD83DU);
}

}  // namespace
}  // namespace tessel::test
