/*
 * Checks the 8-bit and the 16-bit string class with one set of typed tests, then adds tests for
 * behaviour that needs one class or several threads. Changes() lists operations with the text
 * before, the text after and the returned number. One test applies that list to shared, tight and
 * roomy storage, and another applies it while allocations fail. Copies share their text until one
 * of them changes, so many tests keep a second copy and check that it stays as it was.
 */
#include <climits>
#include <clocale>
#include <functional>
#include <string>

#include <tessel/string.h>

#include "support/library_test.h"

namespace tessel::test {
namespace {

using namespace std::string_literals;

// The tests are written once for both widths, with ASCII literals.
template <class String>
class AnyString : public LibraryTest {
protected:
    using Char = decltype(String().GetAt(0));

    // The length is passed along, so zeros inside the text survive, as in "a\0ba"s.
    static String Of(const std::string& ascii) {
        const std::basic_string<Char> text(ascii.begin(), ascii.end());
        return {text.data(), static_cast<int>(text.size())};
    }

    // Goes by GetLength and not by the first zero, and also checks that a zero unit follows the
    // text, so each comparison made through it covers the terminator too.
    static std::string Ascii(const String& text) {
        const Char* units = text;
        EXPECT_EQ(units[text.GetLength()], 0);
        return {units, units + text.GetLength()};
    }

    // One operation with its expected outcome. Operations whose own return value isn't of interest
    // return 0 through the comma operator.
    struct Change {
        std::string before;
        std::function<int(String&)> apply;
        std::string after;
        int result;
    };

    static std::vector<Change> Changes();
};

using StringTypes = testing::Types<CCA_String, CCA_WString>;
// The empty last argument avoids a compiler warning about a variadic macro called without
// arguments.
TYPED_TEST_SUITE(AnyString, StringTypes, );

template <class String>
auto AnyString<String>::Changes() -> std::vector<Change> {
    // The arguments are made beforehand, so that applying a change allocates nothing else.
    const String a = Of("a"), aa = Of("aa"), b = Of("b"), yz = Of("yz");
    // Points into the string's own text, so that an operation reads its argument from the block it
    // is changing.
    const auto own = [](const String& s, int index) { return static_cast<const Char*>(s) + index; };
    // Positions are clamped: Insert at -3 goes to the front and at 99 to the end, and Delete(-1,
    // 2) removes two units from the front. Replace doesn't overlap its matches: "aaaaa" has "aa"
    // at 0 and 2, which gives "bba" and 2. A null replacement deletes the match, and replacing a
    // character with itself counts as 0. Replace, MakeUpper and Insert's siblings work on the full
    // length, so zeros inside the text don't stop them.
    return {
        {"ab", [](String& s) { return s.Insert(-3, 'x'); }, "xab", 3},
        {"ab", [=](String& s) { return s.Insert(99, yz); }, "abyz", 4},
        {"", [=](String& s) { return s.Insert(1, yz); }, "yz", 2},
        {"abc", [=](String& s) { return s.Insert(1, own(s, 1)); }, "abcbc", 5},
        {"abcdef", [](String& s) { return s.Delete(1, INT_MAX); }, "a", 1},
        {"abcdef", [](String& s) { return s.Delete(-1, 2); }, "cdef", 4},
        {"abcdef", [](String& s) { return s.Delete(10, 1); }, "abcdef", 6},
        {"abaca", [](String& s) { return s.Remove('a'); }, "bc", 3},
        {"aba", [](String& s) { return s.Replace('a', 'x'); }, "xbx", 2},
        {"aba", [](String& s) { return s.Replace('a', 'a'); }, "aba", 0},
        {"aaaaa", [=](String& s) { return s.Replace(aa, b); }, "bba", 2},
        {"aba", [=](String& s) { return s.Replace(a, aa); }, "aabaa", 2},
        {"a\0ba"s, [=](String& s) { return s.Replace(a, nullptr); }, "\0b"s, 2},
        {"ab", [=](String& s) { return s.Replace(own(s, 1), s); }, "aab", 1},
        {"ab", [](String& s) { return s.SetAt(1, 'x'), 0; }, "ax", 0},
        {"aB\0c"s, [](String& s) { return s.MakeUpper(), 0; }, "AB\0c"s, 0},
        {"aB", [](String& s) { return s.MakeLower(), 0; }, "ab", 0},
        {"abc", [](String& s) { return s.MakeReverse(), 0; }, "cba", 0},
        {" \ta b \n", [](String& s) { return s.TrimLeft(), 0; }, "a b \n", 0},
        {" a b \t\n", [](String& s) { return s.TrimRight(), 0; }, " a b", 0},
        {"   ", [](String& s) { return s.TrimRight(), 0; }, "", 0},
        {"aaba", [](String& s) { return s.TrimLeft('a'), 0; }, "ba", 0},
        {"abaa", [](String& s) { return s.TrimRight('a'), 0; }, "ab", 0},
        {"zyaz", [=](String& s) { return s.TrimLeft(yz), 0; }, "az", 0},
        {"zayz", [=](String& s) { return s.TrimRight(yz), 0; }, "za", 0},
        {"ab", [](String& s) { return s += s, 0; }, "abab", 0},
        {"ab", [=](String& s) { return s += own(s, 1), 0; }, "abb", 0},
        {"", [](String& s) { return s += 'x', 0; }, "x", 0},
        {"abc", [=](String& s) { return s = own(s, 1), 0; }, "bc", 0},
        {"abc", [](String& s) { return s = 'x', 0; }, "x", 0},
        {"abc", [](String& s) { return s = static_cast<const Char*>(nullptr), 0; }, "", 0},
    };
}

TYPED_TEST(AnyString, ChangesAlikeWhetherItsTextIsSharedTightOrRoomy) {
    // The kinds of storage lead to different paths: a shared text must be copied before it is
    // written, a tight one has to grow for longer results, and a roomy one can be changed in
    // place.
    enum Storage { kShared, kTight, kRoomy };
    for (const auto& change : this->Changes()) {
        for (const Storage storage : {kShared, kTight, kRoomy}) {
            SCOPED_TRACE(change.before + " -> " + change.after);
            TypeParam text = this->Of(change.before);
            // Copying text makes both strings share one block, while building other anew leaves
            // text the sole owner of its own.
            const TypeParam other = storage == kShared ? text : this->Of(change.before);
            if (storage == kRoomy)
                text.GetBuffer(32);
            EXPECT_EQ(change.apply(text), change.result);
            EXPECT_EQ(this->Ascii(text), change.after);
            // A change that wrote into the shared block would show up here.
            EXPECT_EQ(this->Ascii(other), change.before);
        }
    }
}

TYPED_TEST(AnyString, AChangeWithoutMemoryHappensWhollyOrNotAtAll) {
    for (const auto& change : this->Changes()) {
        // This copy keeps the block shared, so changing the text calls for new memory.
        const TypeParam original = this->Of(change.before);
        TypeParam text = original;
        this->memory.FailFrom();
        const int result = change.apply(text);
        // StopFailing tells whether a request was refused. If none was, the change got by without
        // memory and may have succeeded, so its result isn't checked here.
        if (this->memory.StopFailing()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(this->Ascii(text), change.before);
        }
        // Holds whether or not the change went through, since it must not touch the shared block.
        EXPECT_EQ(this->Ascii(original), change.before);
    }
}

TYPED_TEST(AnyString, IsConstructedFromTextOrARepeatedCharacter) {
    const TypeParam abc = this->Of("abc");
    EXPECT_EQ(this->Ascii(TypeParam(abc, 2)), "ab");
    EXPECT_EQ(this->Ascii(TypeParam('x', 3)), "xxx");
    // A negative length, or a null pointer with any length, gives an empty string.
    EXPECT_TRUE(TypeParam(abc, -2).IsEmpty());
    EXPECT_TRUE(TypeParam(nullptr, 5).IsEmpty());
    // Index 0 of an empty string reads the terminator, so it has to be readable even without text.
    EXPECT_EQ(TypeParam()[0], 0);
}

TYPED_TEST(AnyString, SubstringsClampTheirRangeAndShareTheWholeText) {
    const TypeParam text = this->Of("abcdef");
    // A negative start moves to 0 without shortening the count, so Mid(-2, 3) is "abc". Mid(4,
    // INT_MAX) must not add its two numbers, since the sum would overflow. The spans end at the
    // first unit that breaks the rule: 'c' isn't in "bad", and 'd' is in "fd".
    const std::pair<TypeParam, const char*> cases[] = {
        {text.Left(2), "ab"},
        {text.Left(-1), ""},
        {text.Right(2), "ef"},
        {text.Right(INT_MAX), "abcdef"},
        {text.Right(INT_MIN), ""},
        {text.Mid(-2, 3), "abc"},
        {text.Mid(4, INT_MAX), "ef"},
        {text.Mid(7, 1), ""},
        {text.Mid(2), "cdef"},
        {text.Mid(INT_MIN), "abcdef"},
        {text.SpanIncluding(this->Of("bad")), "ab"},
        {text.SpanExcluding(this->Of("fd")), "abc"},
        {text.SpanExcluding(this->Of("x")), "abcdef"},
    };
    for (const auto& [part, expected] : cases)
        EXPECT_EQ(this->Ascii(part), expected);

    using Text = const typename TestFixture::Char*;
    // Compares addresses, not characters: a part that covers the whole text shares its block
    // instead of copying it.
    EXPECT_TRUE(static_cast<Text>(text.Left(9)) == static_cast<Text>(text));
}

TYPED_TEST(AnyString, SearchesStopAtTheFirstZero) {
    // The zero is at index 4 and 'd' at 5, so a search from the front misses the 'd' and one that
    // starts at 5 finds it.
    const TypeParam text = this->Of("abca\0d"s);
    const TypeParam none = this->Of("");
    // A start equal to the length of 6 is still valid, and the empty text is found there, but 7 is
    // past the end. In an empty string even the empty text isn't found.
    const std::pair<int, int> cases[] = {
        {text.Find('c', -5), 2},
        {text.Find('a', 1), 3},
        {text.Find('d'), -1},
        {text.Find('d', 5), 5},
        {text.Find('a', 6), -1},
        {text.Find(this->Of("ca")), 2},
        {text.Find(this->Of("ab"), 1), -1},
        {text.Find(none, 6), 6},
        {text.Find(none, 7), -1},
        {text.Find(nullptr), -1},
        {none.Find(none), -1},
        {text.ReverseFind('a'), 3},
        {text.ReverseFind('d'), -1},
        {text.FindOneOf(this->Of("dcb")), 1},
        {text.FindOneOf(nullptr), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.first, c.second) << "case " << &c - cases;
}

TYPED_TEST(AnyString, ComparesUnsignedUnits) {
    const TypeParam none;
    const TypeParam a = this->Of("a");
    // A null pointer compares like an empty text.
    EXPECT_EQ(none.Compare(nullptr), 0);
    EXPECT_EQ(none.Compare(none), 0);
    EXPECT_EQ(none.Compare(a), -1);
    EXPECT_EQ(a.Compare(nullptr), 1);
    EXPECT_EQ(this->Of("B").Compare(a), -1);
    // Where char is signed, E4 is negative and widens to 0xFFE4. In both widths it is above 'a'
    // only if units compare as unsigned.
    EXPECT_EQ(this->Of("\xE4").Compare(a), 1);
    // By its unit 'B' (0x42) is below 'a' (0x61). Ignoring case turns the order around.
    EXPECT_GT(this->Of("B").CompareNoCase(a), 0);
    EXPECT_EQ(this->Of("A").CompareNoCase(a), 0);
}

TYPED_TEST(AnyString, ReadsLeadingNumbers) {
    // Reading skips leading spaces, takes a sign and stops at the first unit that isn't a digit. A
    // number too large for int gives INT_MAX.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {" -12x", -12}, {"+7.9", 7}, {"x1", 0}, {"99999999999999999999", INT_MAX}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(this->Of(text).GetInteger(), number);
    EXPECT_EQ(this->Of(" 25e-1 mm").GetFloat(), 2.5F);
    EXPECT_EQ(TypeParam().GetFloat(), 0);
}

TYPED_TEST(AnyString, LendsItsBufferForWriting) {
    const TypeParam original = this->Of("ab");
    TypeParam text = original;
    // The text is still shared with original, so this must change nothing: it is "ab" afterwards,
    // not "a".
    text.ReleaseBuffer(1);
    // Gives the string a block of its own with room for four units and keeps its text.
    auto* buffer = text.GetBuffer(4);
    EXPECT_EQ(this->Ascii(text), "ab");
    buffer[2] = 'c';
    buffer[3] = 0;
    // Without an argument the length is found from the first zero, here at index 3.
    text.ReleaseBuffer();
    // Neither a length of 5, more than was asked for, nor -2 may alter the text.
    text.ReleaseBuffer(5);
    text.ReleaseBuffer(-2);
    EXPECT_EQ(this->Ascii(text), "abc");
    EXPECT_EQ(this->Ascii(original), "ab");

    const std::size_t requests = this->memory.Requests();
    // The fourth unit fits into the room GetBuffer(4) made, so no memory is requested.
    text += 'd';
    EXPECT_EQ(this->memory.Requests(), requests);

    TypeParam fresh;
    fresh.ReleaseBuffer(3);
    EXPECT_EQ(fresh.GetLength(), 3);
}

using Strings = LibraryTest;

TEST_F(Strings, ALengthThatWouldWrapIsRefused) {
    // The using-declaration lets the test call ConcatCopy directly with lengths of its choice.
    struct Derived : CCA_String {
        using CCA_String::ConcatCopy;
    } text;
    text.ConcatCopy(2, "ab");
    // 2 + INT_MAX overflows an int, so the call must be refused before it reads "x", which is far
    // shorter than claimed.
    text.ConcatCopy(INT_MAX, "x");
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(CCA_WString().GetBuffer(INT_MAX), nullptr);
}

TEST_F(Strings, WideCaseAndSpaceFollowTheLocale) {
    // A program starts in the "C" locale, which needn't treat é as a letter or U+3000 as a space.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    CCA_WString text(u"\u3000été");
    text.TrimLeft();
    text.MakeUpper();
    EXPECT_EQ(text, u"ÉTÉ");
}

TEST_F(Strings, TrimMeanlessDigitsShortensEachNumber) {
    // Zeros at the end of a fraction go, then a point left bare, then the sign of a zero. "100"
    // has no point and keeps its zeros, and in "7. .0" the second number vanishes entirely. Spaces
    // between numbers stay.
    const std::pair<const char*, const char*> cases[] = {
        {"1.5000", "1.5"}, {"2.0000  3.2500 ", "2  3.25 "}, {"-0.0000 -0.50", "0 -0.5"},
        {"100", "100"},    {"-10.00 20", "-10 20"},         {"7. .0", "7 "},
    };
    for (const auto& [before, after] : cases) {
        const CCA_String original(before);
        CCA_String text = original;
        text.TrimMeanlessDigits();
        EXPECT_EQ(text, after);
        EXPECT_EQ(original, before);
    }
}

using StringThreads = LibraryTest;

TEST_F(StringThreads, CopiesOfOneTextChangeIndependently) {
    // The eight strings start out sharing one block. Each thread uses the element at its index, so
    // RunOnThreads must not pass an index above 7.
    std::vector<CCA_String> copies(8, CCA_String("shared"));
    RunOnThreads([&](int index) {
        CCA_String& mine = copies[index];
        for (int i = 0; i < 1000; ++i) {
            // Copies come and go on several threads at once, so the count of a block's owners has
            // to be kept atomically, and MakeUpper must leave the shared text alone.
            CCA_String copy = mine;
            copy.MakeUpper();
            EXPECT_EQ(copy, "SHARED");
        }
        mine.SetAt(0, 'S');
    });
    EXPECT_THAT(copies, testing::Each("Shared"));
}

}  // namespace
}  // namespace tessel::test
