/*
 * Replaces Arabic letters by the presentation forms that their neighbours call for.
 * CA_ConvertArabic() looks up each unit, finds the nearest letters on both sides across
 * diacritics, merges a lam with a following alef, and lets Shape() choose the form. Units that are
 * not in the letter table are copied as they are. CA_IsArabic() works apart from this and tests
 * whole Unicode blocks.
 */
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <span>

#include <tessel/arabic.h>

namespace {

using Unit = unsigned short;

// Backwards means that a letter joins the one before it but not the one after.
enum class Joins { Never, Backwards, BothWays };

// Unicode lists a letter's forms next to each other, in this order, as far as it has them.
enum Form { kIsolated, kFinal, kInitial, kMedial };

struct Letter {
    Unit code;
    Unit isolated;
    Joins joins;
};

constexpr Unit kTatweel = 0x0640;
constexpr Unit kLam = 0x0644;

// Find() does a binary search, so the rows must stay in ascending order of code. The tatweel is
// its own isolated form and has no others; as its row says Never, Shape() returns it unchanged.
constexpr Letter kLetters[] = {
    {0x0621, 0xFE80, Joins::Never},     {0x0622, 0xFE81, Joins::Backwards},
    {0x0623, 0xFE83, Joins::Backwards}, {0x0624, 0xFE85, Joins::Backwards},
    {0x0625, 0xFE87, Joins::Backwards}, {0x0626, 0xFE89, Joins::BothWays},
    {0x0627, 0xFE8D, Joins::Backwards}, {0x0628, 0xFE8F, Joins::BothWays},
    {0x0629, 0xFE93, Joins::Backwards}, {0x062A, 0xFE95, Joins::BothWays},
    {0x062B, 0xFE99, Joins::BothWays},  {0x062C, 0xFE9D, Joins::BothWays},
    {0x062D, 0xFEA1, Joins::BothWays},  {0x062E, 0xFEA5, Joins::BothWays},
    {0x062F, 0xFEA9, Joins::Backwards}, {0x0630, 0xFEAB, Joins::Backwards},
    {0x0631, 0xFEAD, Joins::Backwards}, {0x0632, 0xFEAF, Joins::Backwards},
    {0x0633, 0xFEB1, Joins::BothWays},  {0x0634, 0xFEB5, Joins::BothWays},
    {0x0635, 0xFEB9, Joins::BothWays},  {0x0636, 0xFEBD, Joins::BothWays},
    {0x0637, 0xFEC1, Joins::BothWays},  {0x0638, 0xFEC5, Joins::BothWays},
    {0x0639, 0xFEC9, Joins::BothWays},  {0x063A, 0xFECD, Joins::BothWays},
    {kTatweel, kTatweel, Joins::Never}, {0x0641, 0xFED1, Joins::BothWays},
    {0x0642, 0xFED5, Joins::BothWays},  {0x0643, 0xFED9, Joins::BothWays},
    {kLam, 0xFEDD, Joins::BothWays},    {0x0645, 0xFEE1, Joins::BothWays},
    {0x0646, 0xFEE5, Joins::BothWays},  {0x0647, 0xFEE9, Joins::BothWays},
    {0x0648, 0xFEED, Joins::Backwards}, {0x0649, 0xFEEF, Joins::Backwards},
    {0x064A, 0xFEF1, Joins::BothWays},
};

// The ligatures of a lam, by the alef that follows it.
constexpr Letter kLamAlefs[] = {
    {0x0622, 0xFEF5, Joins::Backwards},
    {0x0623, 0xFEF7, Joins::Backwards},
    {0x0625, 0xFEF9, Joins::Backwards},
    {0x0627, 0xFEFB, Joins::Backwards},
};

struct Range {
    Unit first;
    Unit last;
};

// The diacritics, across which letters still join.
constexpr Range kTransparent[] = {
    {0x0610, 0x0610}, {0x0612, 0x0615}, {0x064B, 0x0658}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
};

constexpr Range kArabicBlocks[] = {
    {0x0600, 0x06FF}, {0x0750, 0x077F}, {0x08A0, 0x08FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF},
};

bool IsIn(std::span<const Range> ranges, Unit c) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [c](Range range) { return c >= range.first && c <= range.last; });
}

const Letter* Find(std::span<const Letter> letters, Unit c) {
    const auto found =
        std::lower_bound(letters.begin(), letters.end(), c,
                         [](const Letter& letter, Unit code) { return letter.code < code; });
    return found != letters.end() && found->code == c ? &*found : nullptr;
}

// The first character of a run that is no diacritic, if it is a letter.
const Letter* Neighbour(auto first, auto last) {
    const auto found = std::find_if_not(first, last, [](Unit c) { return IsIn(kTransparent, c); });
    // Anything but a letter here, such as a space, gives null and so breaks the join.
    return found != last ? Find(kLetters, *found) : nullptr;
}

Unit Shape(const Letter& letter, const Letter* previous, const Letter* next) {
    const bool joinsPrevious =
        letter.joins != Joins::Never && previous && previous->joins == Joins::BothWays;
    const bool joinsNext = letter.joins == Joins::BothWays && next &&
                           (next->joins != Joins::Never || next->code == kTatweel);
    // The form is an offset from the isolated one: a beh between two behs gives 0xFE8F + 3 =
    // 0xFE92. A letter that joins only backwards gets at most + 1, which keeps it within the two
    // forms that it has.
    const Form form =
        joinsPrevious ? (joinsNext ? kMedial : kFinal) : (joinsNext ? kInitial : kIsolated);
    return static_cast<Unit>(letter.isolated + form);
}

}  // namespace

void CA_ConvertArabic(const unsigned short* text, int count, unsigned short*& out, int& outCount) {
    const std::span<const Unit> input(text,
                                      text && count > 0 ? static_cast<std::size_t>(count) : 0);
    outCount = 0;
    // No input unit gives more than one output unit, so the input's size plus a terminator is
    // enough. The caller owns this block from malloc(), or gets null and a count of 0.
    out = static_cast<Unit*>(std::malloc((input.size() + 1) * sizeof(Unit)));
    if (!out)
        return;

    for (auto at = input.begin(); at != input.end(); ++at) {
        const Letter* letter = Find(kLetters, *at);
        if (!letter) {
            out[outCount++] = *at;
            continue;
        }
        // This must come before a ligature moves `at`, or the lam itself would become the
        // neighbour.
        const Letter* previous = Neighbour(std::make_reverse_iterator(at), input.rend());
        // Only an alef directly after the lam merges: beh, lam, alef gives two units, 0xFE91 and
        // 0xFEFC. With a diacritic in between, lam and alef stay apart.
        if (*at == kLam && at + 1 != input.end()) {
            if (const Letter* ligature = Find(kLamAlefs, at[1])) {
                letter = ligature;
                ++at;
            }
        }
        out[outCount++] = Shape(*letter, previous, Neighbour(at + 1, input.end()));
    }
    out[outCount] = 0;
}

int CA_IsArabic(unsigned short c) {
    return IsIn(kArabicBlocks, c);
}
