/*
 * Implements reference-counted, copy-on-write strings for both character types in one template. A
 * string points to a block with a count, a length, a capacity and a zero-terminated text, or to
 * none; copies share it. Changes first make sure that the block is held alone, through
 * OwnsRoomFor(), CopyBeforeWrite() or Splice(), and otherwise build a new one, which Adopt() swaps
 * in while dropping the reference to the old. When memory for a change runs out, the text stays as
 * it was. Lengths count embedded zeros, though many searches and the case changes stop at the
 * first one.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include <tessel/string.h>
#include <tessel/string_converter.h>

#include "foundation/checked.h"
#include "foundation/string_util.h"
#include "platform/format.h"

namespace {

// The C library's classification of one code unit, in the process locale.

bool IsSpace(char c) {
    // The C function is defined for unsigned char values and EOF only, so a negative char has to
    // be converted first.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsSpace(CA_WChar c) {
    return std::iswspace(c) != 0;
}

char ToLower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

CA_WChar ToLower(CA_WChar c) {
    return static_cast<CA_WChar>(std::towlower(c));
}

char ToUpper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

CA_WChar ToUpper(CA_WChar c) {
    return static_cast<CA_WChar>(std::towupper(c));
}

// Makes units compare as unsigned: the char 0xE9 counts as 233, after all of ASCII, even where
// char is signed.
template <class Char>
int UnitValue(Char c) {
    return static_cast<std::make_unsigned_t<Char>>(c);
}

// The text up to its first zero; null is empty.
template <class Char>
std::basic_string_view<Char> Terminated(const Char* text) {
    return text ? text : std::basic_string_view<Char>();
}

template <class Char>
long long LengthOf(const Char* text) {
    return static_cast<long long>(Terminated(text).size());
}

template <class Char>
void MoveUnits(Char* to, const Char* from, long long count) {
    std::char_traits<Char>::move(to, from, static_cast<std::size_t>(count));
}

// A search result as an index; `npos` becomes -1.
int ToIndex(std::size_t found, int start = 0) {
    return found == std::string_view::npos ? -1 : start + static_cast<int>(found);
}

template <class Char>
int CountLeading(const Char* text, int length, auto matches) {
    return static_cast<int>(std::find_if_not(text, text + length, matches) - text);
}

template <class Char>
int LengthWithoutTrailing(const Char* text, int length, auto matches) {
    while (length > 0 && matches(text[length - 1]))
        --length;
    return length;
}

// The set is held as a view and must outlive the predicate. Its terminator is not a member, and a
// null set matches nothing.
template <class Char>
auto IsIn(const Char* set) {
    return [members = Terminated(set)](Char c) { return members.find(c) != members.npos; };
}

constexpr auto kIsSpace = [](auto c) { return IsSpace(c); };

// Needs terminated texts. A shorter text ends first and its 0 ranks below any other unit, so "ab"
// comes before "abc".
template <class Char>
int CompareUnits(const Char* text, const Char* other, auto fold) {
    for (;; ++text, ++other) {
        const int difference = UnitValue(fold(*text)) - UnitValue(fold(*other));
        if (difference != 0 || *text == 0)
            return difference;
    }
}

// The length of a number "digits.fraction" once its meaningless zeros are gone.
std::size_t MeaningfulLength(std::string_view number) {
    // "12.50" gives 4, for "12.5". In "12.00" the last unit that is no zero is the point itself,
    // which goes too, giving 2. The text must contain a point.
    const std::size_t last = number.find_last_not_of('0');
    return last == number.find('.') ? last : last + 1;
}

// The formatter's scratch text comes from the memory manager, as every other block does.
constexpr tessel::platform::ScratchMemory kScratch{
    [](std::size_t size) -> void* {
        const auto bytes = tessel::CheckedCast<unsigned int>(size);
        return bytes ? CA_AllocMemory(*bytes) : nullptr;
    },
    [](void* block) { CA_FreeMemory(block); },
};

}  // namespace

// Blocks

template <class String, class Char>
auto CCA_StringBase<String, Char>::NewBlock(long long length) -> Block* {
    // The length is a long long so that callers can add lengths without overflow and leave the
    // check to this place. The bytes include one unit for the terminator: 5 chars need 6 and the
    // header. The text itself stays unset for the caller to fill.
    if (length < 0 || length > INT_MAX)
        return nullptr;
    const auto bytes = tessel::CheckedAdd<unsigned int>(
        (static_cast<std::size_t>(length) + 1) * sizeof(Char), sizeof(Block));
    void* memory = bytes ? CA_AllocMemory(*bytes) : nullptr;
    if (!memory)
        return nullptr;
    auto* block = ::new (memory) Block{1, static_cast<int>(length), static_cast<int>(length)};
    block->Text()[length] = 0;
    return block;
}

// Whether the text may be changed in place. The acquire load pairs with the release in Adopt(), so
// whatever another thread did with its share of the block is finished before this one writes.
template <class String, class Char>
bool CCA_StringBase<String, Char>::OwnsRoomFor(long long length) const {
    return m_block && length <= m_block->capacity &&
           m_block->refs.load(std::memory_order_acquire) == 1;
}

// Takes over the caller's reference without adding one, so a block of another string has to come
// through Share(). Whoever drops the last reference frees the old block; pointers into it are dead
// after this call unless another string still holds it.
template <class String, class Char>
void CCA_StringBase<String, Char>::Adopt(Block* block) {
    Block* old = std::exchange(m_block, block);
    if (old && old->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        CA_FreeMemory(old);
}

// Needs a block that is held alone and has a capacity of at least `length`.
template <class String, class Char>
void CCA_StringBase<String, Char>::SetLength(int length) {
    m_block->length = length;
    m_block->Text()[length] = 0;
}

// Inserts `count` characters at `index`. The old block outlives the copy, so `text` may lie in it.
template <class String, class Char>
bool CCA_StringBase<String, Char>::Splice(int index, const Char* text, long long count,
                                          bool mayReuse) {
    const int length = GetLength();
    const Char* old = Text();
    // Opening the gap in place would shift or overwrite a source that lies in this text. Appending
    // moves nothing, so there the source may be the string itself. The std:: comparisons are used
    // because < on pointers into unrelated blocks has no specified result.
    const bool wouldMoveText =
        index < length && std::less_equal<>()(old, text) && std::less<>()(text, old + length);
    const bool reuse = mayReuse && !wouldMoveText && OwnsRoomFor(length + count);
    Block* block = reuse ? m_block : NewBlock(length + count);
    if (!block)
        return false;

    // The tail goes first, or the inserted text would overwrite it in a reused block: putting "XY"
    // at 1 of "abcd" moves "bcd" to 3, then fills 1 and 2.
    MoveUnits(block->Text() + index + count, old + index, length - index);
    MoveUnits(block->Text() + index, text, count);
    if (!reuse) {
        MoveUnits(block->Text(), old, index);
        Adopt(block);
    }
    SetLength(static_cast<int>(length + count));
    return true;
}

// Cuts the text down to a range of itself.
template <class String, class Char>
void CCA_StringBase<String, Char>::Keep(int first, int count) {
    // An unchanged text returns before the copy, so it goes on sharing its block.
    if (count == GetLength() || !CopyBeforeWrite())
        return;
    MoveUnits(m_block->Text(), Text() + first, count);
    SetLength(count);
}

// Provides room without keeping the text: a new block comes with its length set but its units
// unset, while a reused one keeps its old length, so callers that may get either have to call
// SetLength(). A length below 1 empties the string and gives false, as there is nothing to fill; a
// failed allocation gives false too.
template <class String, class Char>
bool CCA_StringBase<String, Char>::AllocBeforeWrite(int length) {
    if (length < 1) {
        Empty();
        return false;
    }
    if (OwnsRoomFor(length))
        return true;
    Block* block = NewBlock(length);
    if (block)
        Adopt(block);
    return block != nullptr;
}

// GetBuffer(0) copies the block only when it is shared. A string without a block gives false, as
// does a failed copy, so callers just stop.
template <class String, class Char>
bool CCA_StringBase<String, Char>::CopyBeforeWrite() {
    return m_block && GetBuffer(0);
}

template <class String, class Char>
void CCA_StringBase<String, Char>::AssignCopy(int length, const Char* text) {
    // A block that is replaced must live until `text`, which may lie in it, is copied.
    const String old = OwnsRoomFor(length) ? String() : Self();
    if (!AllocBeforeWrite(text ? length : 0))
        return;
    MoveUnits(m_block->Text(), text, length);
    SetLength(length);
}

// Gives `dest` a block of its own with `count` units from `index`, followed by `extra` zeros that
// count towards the length. A total of 0 or a failed allocation leaves it empty.
template <class String, class Char>
void CCA_StringBase<String, Char>::AllocCopy(String& dest, int count, int index, int extra) const {
    const long long length = static_cast<long long>(count) + extra;
    Block* block = length > 0 ? NewBlock(length) : nullptr;
    if (block) {
        MoveUnits(block->Text(), Text() + index, count);
        std::fill_n(block->Text() + count, extra, 0);
    }
    dest.Adopt(block);
}

// Builds a new block even when the old one has room, unlike ConcatInPlace().
template <class String, class Char>
void CCA_StringBase<String, Char>::ConcatCopy(int length, const Char* text) {
    if (text && length > 0)
        Splice(GetLength(), text, length, false);
}

template <class String, class Char>
void CCA_StringBase<String, Char>::ConcatInPlace(int length, const Char* text) {
    if (text && length > 0)
        Splice(GetLength(), text, length, true);
}

// Construction and assignment

template <class String, class Char>
CCA_StringBase<String, Char>::CCA_StringBase(const Char* text, int length) {
    // -1 means up to the terminator. Any other length is taken as given, so the text may hold
    // zeros; a negative one gives an empty string.
    const long long count = length == -1 ? LengthOf(text) : length;
    if (text && count > 0)
        Splice(0, text, count, false);
}

template <class String, class Char>
CCA_StringBase<String, Char>::CCA_StringBase(Char c, int count) {
    if (AllocBeforeWrite(count))
        std::fill_n(m_block->Text(), count, c);
}

template <class String, class Char>
auto CCA_StringBase<String, Char>::operator=(const CCA_StringBase& other) noexcept
    -> CCA_StringBase& {
    if (&other != this)
        Adopt(other.Share());
    return *this;
}

template <class String, class Char>
auto CCA_StringBase<String, Char>::operator=(CCA_StringBase&& other) noexcept -> CCA_StringBase& {
    // Taking the block out first lets a string be moved to itself: the block is put back into a
    // string that holds none meanwhile.
    Adopt(std::exchange(other.m_block, nullptr));
    return *this;
}

template <class String, class Char>
String& CCA_StringBase<String, Char>::operator=(const Char* text) {
    const auto length = tessel::CheckedCast<int>(LengthOf(text));
    // The string's own text needs no copy. Length 0 still goes on, so that null or an empty text
    // releases the block.
    if (length && (*length == 0 || text != Text()))
        AssignCopy(*length, text);
    return Self();
}

template <class String, class Char>
String& CCA_StringBase<String, Char>::operator=(Char c) {
    AssignCopy(1, &c);
    return Self();
}

template <class String, class Char>
String& CCA_StringBase<String, Char>::operator+=(const String& other) {
    ConcatInPlace(other.GetLength(), other);
    return Self();
}

template <class String, class Char>
String& CCA_StringBase<String, Char>::operator+=(const Char* text) {
    Insert(GetLength(), text);
    return Self();
}

template <class String, class Char>
String& CCA_StringBase<String, Char>::operator+=(Char c) {
    ConcatInPlace(1, &c);
    return Self();
}

template <class String, class Char>
void CCA_StringBase<String, Char>::Empty() {
    Adopt(nullptr);
}

// Access

template <class String, class Char>
void CCA_StringBase<String, Char>::SetAt(int index, Char c) {
    if (CopyBeforeWrite())
        m_block->Text()[index] = c;
}

// Keeps the text and gives room for at least `minLength` units in a block held alone. After
// writing through the pointer, ReleaseBuffer() sets the new length; the pointer lasts until the
// block is replaced.
template <class String, class Char>
Char* CCA_StringBase<String, Char>::GetBuffer(int minLength) {
    if (!OwnsRoomFor(minLength)) {
        const int length = GetLength();
        Block* block = NewBlock(std::max(minLength, length));
        if (!block)
            return nullptr;
        MoveUnits(block->Text(), Text(), length);
        Adopt(block);
        // NewBlock() set the length to the capacity: "abc" with room for 10 has to go back from 10
        // to 3.
        SetLength(length);
    }
    return m_block->Text();
}

// With -1 the length is measured up to the first zero. A length beyond the capacity, or a block
// that is shared by now, leaves the string alone. Without a block, one full of zeros is made.
template <class String, class Char>
void CCA_StringBase<String, Char>::ReleaseBuffer(int newLength) {
    if (!m_block) {
        m_block = NewBlock(std::max(newLength, 0));
        if (m_block)
            std::fill_n(m_block->Text(), m_block->length, 0);
        return;
    }
    const long long length = newLength == -1 ? LengthOf(Text()) : newLength;
    if (length >= 0 && OwnsRoomFor(length))
        SetLength(static_cast<int>(length));
}

template <class String, class Char>
int CCA_StringBase<String, Char>::GetInteger() const {
    constexpr std::int64_t kBeyondInt = std::int64_t{INT_MAX} + 1;
    const Char* next = Text() + CountLeading(Text(), GetLength(), kIsSpace);
    const bool negative = *next == '-';
    if (negative || *next == '+')
        ++next;
    std::int64_t magnitude = 0;
    // The cap, one past INT_MAX, keeps the product from overflowing however many digits follow,
    // yet lets -2147483648 come out exactly.
    for (; *next >= '0' && *next <= '9'; ++next)
        magnitude = std::min(magnitude * 10 + (*next - '0'), kBeyondInt);
    return tessel::SaturateToInt(negative ? -magnitude : magnitude);
}

template <class String, class Char>
float CCA_StringBase<String, Char>::GetFloat() const {
    if constexpr (std::is_same_v<Char, char>)
        return static_cast<float>(std::strtod(Text(), nullptr));
    else
        return CCA_StringConverter::unicode_to_local(Text(), GetLength()).GetFloat();
}

// Comparison and search

template <class String, class Char>
int CCA_StringBase<String, Char>::Compare(const Char* other) const {
    // Null equals a string without a block and ranks below any other, even one whose block has
    // length 0.
    if (!other)
        return m_block ? 1 : 0;
    if constexpr (std::is_same_v<Char, char>)
        return std::clamp(std::strcmp(Text(), other), -1, 1);
    else
        return std::clamp(CompareUnits(Text(), other, std::identity()), -1, 1);
}

template <class String, class Char>
int CCA_StringBase<String, Char>::CompareNoCase(const Char* other) const {
    // The result is not clamped as in Compare(): "d" against "A" gives 100 - 97 = 3.
    return other ? CompareUnits(Text(), other, [](Char c) { return ToLower(c); }) : Compare(other);
}

// Stops at the first zero after `start`, even one inside the text. Searching for 0 itself finds
// that zero or the terminator, so "ab" gives 2.
template <class String, class Char>
int CCA_StringBase<String, Char>::Find(Char c, int start) const {
    int index = std::max(start, 0);
    if (index >= GetLength())
        return -1;
    const Char* text = Text();
    while (text[index] != c && text[index] != 0)
        ++index;
    return text[index] == c ? index : -1;
}

template <class String, class Char>
int CCA_StringBase<String, Char>::Find(const Char* text, int start) const {
    if (!m_block || !text || start > GetLength())
        return -1;
    start = std::max(start, 0);
    // The tail is searched and `start` added back: "bc" from 2 in "abcabc" is at 2 of "cabc", so
    // at 4.
    return ToIndex(Terminated(Text() + start).find(text), start);
}

template <class String, class Char>
int CCA_StringBase<String, Char>::ReverseFind(Char c) const {
    if (!m_block)
        return -1;
    const auto text = Terminated(Text());
    return ToIndex(c == 0 ? text.size() : text.rfind(c));
}

template <class String, class Char>
int CCA_StringBase<String, Char>::FindOneOf(const Char* set) const {
    return ToIndex(Terminated(Text()).find_first_of(Terminated(set)));
}

// Substrings

template <class String, class Char>
String CCA_StringBase<String, Char>::Left(int count) const {
    return Mid(0, count);
}

// Of "abcde", Right(2) is Mid(3, 2). Right(9) becomes Mid(-4, 9), which is clamped to the whole
// text.
template <class String, class Char>
String CCA_StringBase<String, Char>::Right(int count) const {
    return Mid(GetLength() - std::max(count, 0), count);
}

// A negative `first` counts as 0 without shortening `count`: Mid(-2, 3) of "abcde" is "abc". A
// range that covers everything shares the block instead of copying it.
template <class String, class Char>
String CCA_StringBase<String, Char>::Mid(int first, int count) const {
    String result;
    if (first > GetLength() || count < 1)
        return result;
    first = std::max(first, 0);
    count = std::min(count, GetLength() - first);
    if (count == GetLength())
        result.Adopt(Share());
    else
        AllocCopy(result, count, first, 0);
    return result;
}

template <class String, class Char>
String CCA_StringBase<String, Char>::Mid(int first) const {
    return Mid(first, GetLength() - std::max(first, 0));
}

template <class String, class Char>
String CCA_StringBase<String, Char>::SpanIncluding(const Char* set) const {
    return Left(CountLeading(Text(), GetLength(), IsIn(set)));
}

template <class String, class Char>
String CCA_StringBase<String, Char>::SpanExcluding(const Char* set) const {
    const int found = FindOneOf(set);
    return Left(found < 0 ? static_cast<int>(LengthOf(Text())) : found);
}

// Changes

template <class String, class Char>
int CCA_StringBase<String, Char>::Insert(int index, Char c) {
    // The result is the new length, or 0 when memory ran out.
    return Splice(std::clamp(index, 0, GetLength()), &c, 1, true) ? GetLength() : 0;
}

template <class String, class Char>
int CCA_StringBase<String, Char>::Insert(int index, const Char* text) {
    const long long count = LengthOf(text);
    if (count > 0 && !Splice(std::clamp(index, 0, GetLength()), text, count, true))
        return 0;
    return GetLength();
}

template <class String, class Char>
int CCA_StringBase<String, Char>::Delete(int index, int count) {
    const int length = GetLength();
    index = std::max(index, 0);
    if (count < 1 || index >= length)
        return length;
    if (!CopyBeforeWrite())
        return 0;
    count = std::min(count, length - index);
    // Delete(1, 2) on "abcde" moves the 2 units of "de" to index 1 and returns 3.
    MoveUnits(m_block->Text() + index, Text() + index + count, length - index - count);
    SetLength(length - count);
    return length - count;
}

template <class String, class Char>
int CCA_StringBase<String, Char>::Remove(Char c) {
    if (!CopyBeforeWrite())
        return 0;
    const int length = GetLength();
    Char* text = m_block->Text();
    SetLength(static_cast<int>(std::remove(text, text + length, c) - text));
    return length - GetLength();
}

template <class String, class Char>
int CCA_StringBase<String, Char>::Replace(Char from, Char to) {
    // Counting first avoids copying a shared block when there is nothing to replace.
    const auto count = static_cast<int>(std::count(Text(), Text() + GetLength(), from));
    if (from == to || count == 0 || !CopyBeforeWrite())
        return 0;
    std::replace(m_block->Text(), m_block->Text() + GetLength(), from, to);
    return count;
}

// Counts the matches first, so that one block of the exact size can be filled. Matches do not
// overlap: "aa" is found twice in "aaaa". Turning "," into "; " in "a,b,c" grows it by 1 * 2, from
// 5 to 7.
template <class String, class Char>
int CCA_StringBase<String, Char>::Replace(const Char* from, const Char* to) {
    const std::basic_string_view<Char> text(Text(), static_cast<std::size_t>(GetLength()));
    const auto pattern = Terminated(from);
    const auto replacement = Terminated(to);
    if (pattern.empty())
        return 0;

    int count = 0;
    for (auto at = text.find(pattern); at != text.npos;
         at = text.find(pattern, at + pattern.size()))
        ++count;
    if (count == 0)
        return 0;
    const auto growth = tessel::CheckedMul<int>(LengthOf(to) - LengthOf(from), count);
    Block* block = growth ? NewBlock(static_cast<long long>(GetLength()) + *growth) : nullptr;
    if (!block)
        return 0;

    Char* end = block->Text();
    auto rest = text;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = rest.find(pattern);
        end = std::copy_n(rest.begin(), at, end);
        end = std::copy(replacement.begin(), replacement.end(), end);
        rest.remove_prefix(at + pattern.size());
    }
    std::copy(rest.begin(), rest.end(), end);
    // This comes last, because `text` lies in the old block, and `from` or `to` may.
    Adopt(block);
    return count;
}

template <class String, class Char>
void CCA_StringBase<String, Char>::MakeUpper() {
    if (!CopyBeforeWrite())
        return;
    for (Char* c = m_block->Text(); *c; ++c)
        *c = ToUpper(*c);
}

template <class String, class Char>
void CCA_StringBase<String, Char>::MakeLower() {
    if (!CopyBeforeWrite())
        return;
    for (Char* c = m_block->Text(); *c; ++c)
        *c = ToLower(*c);
}

template <class String, class Char>
void CCA_StringBase<String, Char>::MakeReverse() {
    // The reversal ends at the first zero; with an embedded zero moved to the front, the text
    // would seem empty to terminated reads.
    if (CopyBeforeWrite())
        std::reverse(m_block->Text(), m_block->Text() + LengthOf(Text()));
}

template <class String, class Char>
void CCA_StringBase<String, Char>::TrimLeft() {
    const int count = CountLeading(Text(), GetLength(), kIsSpace);
    Keep(count, GetLength() - count);
}

template <class String, class Char>
void CCA_StringBase<String, Char>::TrimLeft(Char c) {
    const int count = CountLeading(Text(), GetLength(), [c](Char other) { return other == c; });
    Keep(count, GetLength() - count);
}

template <class String, class Char>
void CCA_StringBase<String, Char>::TrimLeft(const Char* set) {
    const int count = CountLeading(Text(), GetLength(), IsIn(set));
    Keep(count, GetLength() - count);
}

template <class String, class Char>
void CCA_StringBase<String, Char>::TrimRight() {
    Keep(0, LengthWithoutTrailing(Text(), GetLength(), kIsSpace));
}

template <class String, class Char>
void CCA_StringBase<String, Char>::TrimRight(Char c) {
    Keep(0, LengthWithoutTrailing(Text(), GetLength(), [c](Char other) { return other == c; }));
}

template <class String, class Char>
void CCA_StringBase<String, Char>::TrimRight(const Char* set) {
    Keep(0, LengthWithoutTrailing(Text(), GetLength(), IsIn(set)));
}

// Formatting

template <class String, class Char>
void CCA_StringBase<String, Char>::Format(const Char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FormatV(format, arguments);
    va_end(arguments);
}

// The text always goes to a new block, since the format or an argument may lie in the old one.
template <class String, class Char>
void CCA_StringBase<String, Char>::FormatV(const Char* format, va_list arguments) {
    // Texts of up to 255 units are formatted once, here, and copied. For a longer one the first
    // call serves to get the length, and the second writes straight into the block; it needs
    // `arguments` not used up by the first.
    std::array<Char, 256> usual;
    const auto length = tessel::platform::FormatText<Char>(usual, format, arguments, &kScratch);
    String result;
    result.Adopt(length ? NewBlock(static_cast<long long>(*length)) : nullptr);
    if (!result.m_block)
        return;
    const std::span<Char> room(result.m_block->Text(), *length + 1);
    if (*length < usual.size())
        std::copy_n(usual.begin(), *length, room.begin());
    else if (tessel::platform::FormatText<Char>(room, format, arguments, &kScratch) != length)
        return;
    *this = std::move(result);
}

// The members are defined only in this source file, so both string types have to be instantiated
// here for use elsewhere.
template class CCA_StringBase<CCA_String, char>;
template class CCA_StringBase<CCA_WString, CA_WChar>;

// Shortens each number between spaces: "1.50 -0.00 2.0" becomes "1.5 0 2". Numbers without a point
// stay as they are, so 100 keeps its zeros.
void CCA_String::TrimMeanlessDigits() {
    if (Find('.') < 0 || !CopyBeforeWrite())
        return;
    char* const text = GetBuffer(0);
    char* end = text;
    // The text only shrinks, so each number can be moved up to the end of the one before.
    for (std::string_view rest = tessel::ViewOf(*this); !rest.empty();) {
        // A space at the front is a piece of its own, of length 1, so that the loop moves on and
        // spaces are kept. Without a further space the whole rest is the piece.
        std::string_view number = rest.substr(0, std::max<std::size_t>(rest.find(' '), 1));
        rest.remove_prefix(number.size());
        const std::size_t point = number.find('.');
        if (point != number.npos)
            number = number.substr(0, MeaningfulLength(number));
        // True when the whole fraction went and "-0" is left. Without a point, `point` is npos,
        // which matches no size.
        const bool negativeZero = number.size() == point && number.ends_with("-0");

        MoveUnits(end, number.data(), static_cast<long long>(number.size()));
        end += number.size();
        // Steps back by one unit and turns the minus into the 0 that remains.
        if (negativeZero)
            (--end)[-1] = '0';
    }
    ReleaseBuffer(static_cast<int>(end - text));
}
