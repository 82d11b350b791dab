/*
 * Formats numbers and text through CCA_String and CCA_WString, with snprintf as the reference
 * where both understand the format alike. Narrow and Wide begin with a string that holds "old", so
 * a refused format shows by that text surviving. ExpectLikePrintf sends one format through
 * snprintf and both helpers, and the remaining tests cover what printf lacks or leaves undefined.
 */
#include <cstdio>
#include <string>

#include <tessel/string.h>

#include "support/library_test.h"

namespace tessel::test {
namespace {

using Format = LibraryTest;

CCA_String Narrow(const char* format, auto... arguments) {
    CCA_String text("old");
    text.Format(format, arguments...);
    return text;
}

CCA_WString Wide(const CA_WChar* format, auto... arguments) {
    CCA_WString text(u"old");
    text.Format(format, arguments...);
    return text;
}

void ExpectLikePrintf(const std::string& format, auto... arguments) {
    // The printed text must fit: snprintf returns the full length even when it cuts, and the
    // string would then read past the array.
    char printed[8192];
    const std::string expected(
        printed, std::snprintf(printed, sizeof printed, format.c_str(), arguments...));
    // Widening unit by unit is right for ASCII only, so formats and results here must stay within
    // it.
    const auto widen = [](const std::string& text) {
        return std::u16string(text.begin(), text.end());
    };
    EXPECT_EQ(Narrow(format.c_str(), arguments...), expected.c_str());
    EXPECT_EQ(Wide(widen(format).c_str(), arguments...), widen(expected).c_str());
    EXPECT_EQ(Narrow(format.c_str(), arguments...).GetLength(), std::ssize(expected));
}

TEST_F(Format, NumbersComeOutAsFromPrintfAtAnyLength) {
    ExpectLikePrintf("%d|%+5i|%-05u|%#x|%#o|%.3X|100%%", -1, 2, 3U, 255, 8, 10);
    // The prefixes cut the values: 257 as a char and 65537 as a short both print as 1.
    ExpectLikePrintf("%hhd %hu %ld %lld %zu", 257, 65537, 1L << 40, -(1LL << 50), sizeof(int));
    // A negative width from an argument aligns left, and a negative precision counts as none, so
    // 2.5 prints as 2.500000.
    ExpectLikePrintf("%*d|%*d|%.*f|%.*f", 6, 1, -6, 2, 2, 3.14159, -1, 2.5);
    ExpectLikePrintf("%E %a %G %Lf %d %p", 1e300, 0.5, 1e-9, 1.5L, 7, static_cast<void*>(this));
    ExpectLikePrintf("%f %.3000f %2000d", 1e308, 0.1, 5);
    ExpectLikePrintf(std::string(5000, 'x') + "%3c%-3c|", 'a', 'b');
    // The I64 prefix isn't standard printf, so these results are written out.
    EXPECT_EQ(Narrow("%I64d %I64x", -(1LL << 40), 1ULL << 36), "-1099511627776 1000000000");
}

TEST_F(Format, ALongNumberIsMadeInTheManagersMemory) {
    // On its way into UTF-16 its scratch text comes first, then the string's block: the failure of
    // either changes nothing.
    for (const std::size_t after : {0, 1}) {
        // The string is made before failures begin, so only requests made by Format are counted.
        CCA_WString text(u"old");
        memory.FailOnce(after);
        text.Format(u"%.3000f", 0.1);
        EXPECT_TRUE(memory.StopFailing());
        EXPECT_EQ(text, u"old");
    }
    // 8-bit text goes straight into the string's block.
    const std::size_t before = memory.Requests();
    CCA_String text;
    text.Format("%.3000f", 0.1);
    EXPECT_EQ(memory.Requests() - before, 1U);
    // "0." and 3000 digits make 3002.
    EXPECT_EQ(text.GetLength(), 3002);
}

TEST_F(Format, TheLetterAndItsPrefixChooseTheWidthOfText) {
    // A small letter means text of the string's own width and a capital the other width, while h
    // and l force 8-bit and wide text whatever the letter's case.
    EXPECT_EQ(Narrow("%s %S %hS %ls %C%lc", "é", u"中", "é", u"😀", u'文', u'é'), "é 中 é 😀 文é");
    EXPECT_EQ(Wide(u"%s %S %hs %lS %c%C", u"中", "é", "😀", u"文", u'文', 'x'), u"中 é 😀 文 文x");
}

TEST_F(Format, TextIsPaddedAndCut) {
    // With no zero at the end, the precision of 2 is all that keeps Format from reading past the
    // array.
    const char unterminated[] = {'a', 'b'};
    EXPECT_EQ(Narrow("%4s|%-4S|%.2s|%s", "ab", u"cd", unterminated, nullptr),
              "  ab|cd  |ab|(null)");
    EXPECT_EQ(Wide(u"%300s", u"x").GetLength(), 300);
}

TEST_F(Format, OddFormatsAreHarmless) {
    int untouched = -1;
    // %n writes nothing but still uses up its argument, so %d gets the 1.
    EXPECT_EQ(Narrow("a%nb%d", &untouched, 1), "ab1");
    EXPECT_EQ(untouched, -1);
    EXPECT_EQ(Narrow(""), "");
    // The unknown %y prints its letter and takes no argument, and the lone % at the end
    // disappears.
    EXPECT_EQ(Narrow("%y%d%", 1), "y1");
    EXPECT_EQ(Narrow("a%-5.2l"), "a");
    // A result too long for an int length is refused, and the string keeps its old text.
    EXPECT_EQ(Narrow("%2147483647s%99999999999s", "a", "b"), "old");
}

TEST_F(Format, TheStringItselfMayBeFormatAndArgument) {
    CCA_String text("<%s%300s>");
    // Format and argument both point into the block being replaced, and the result outgrows it, so
    // the old text must stay readable until the new one is complete.
    text.Format(text, static_cast<const char*>(text), "");
    EXPECT_EQ(text, ("<<%s%300s>" + std::string(300, ' ') + ">").c_str());
}

}  // namespace
}  // namespace tessel::test
