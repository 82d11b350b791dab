/// @file
/// Reference-counted, copy-on-write strings of 8-bit and UTF-16 text.
#pragma once

#include <atomic>
#include <cstdarg>

#include <tessel/memory.h>

/// The operations that CCA_String and CCA_WString share. A character is one code unit.
///
/// Copies share their text until one of them changes, so strings that share text may live on
/// different threads; one string object is for one thread at a time. When memory runs out, a
/// constructor gives an empty string and a change leaves the string as it was. An argument may
/// point into the string itself. Searches, comparisons and case changes stop at the first zero
/// character; case, white space and the decimal separator follow the process locale.
/// @tparam String The class that derives from this one.
/// @tparam Char Its code unit.
template <class String, class Char>
class TESSEL_API CCA_StringBase : public CCA_Object {
public:
    /// The empty string.
    CCA_StringBase() = default;
    /// Shares the text of `other`.
    CCA_StringBase(const CCA_StringBase& other) noexcept : CCA_Object(), m_block(other.Share()) {}
    /// Takes the text of `other`, which becomes empty.
    CCA_StringBase(CCA_StringBase&& other) noexcept : m_block(other.m_block) {
        other.m_block = nullptr;
    }
    /// Copies `length` characters of `text`, zeros included; -1 copies up to the terminator. Null
    /// text and any other length below 1 give the empty string.
    CCA_StringBase(const Char* text, int length = -1);
    /// `count` copies of `c`.
    CCA_StringBase(Char c, int count);
    ~CCA_StringBase() { Empty(); }

    /// Shares the text of `other`.
    CCA_StringBase& operator=(const CCA_StringBase& other) noexcept;
    /// Takes the text of `other`, which becomes empty.
    CCA_StringBase& operator=(CCA_StringBase&& other) noexcept;
    /// Copies `text`; null empties the string.
    String& operator=(const Char* text);
    /// Becomes the one character `c`.
    String& operator=(Char c);

    /// Appends `other`. Without spare room from GetBuffer(), each append copies the whole text.
    String& operator+=(const String& other);
    /// Appends `text`, which may be null.
    String& operator+=(const Char* text);
    /// Appends `c`.
    String& operator+=(Char c);

    /// Releases the text.
    void Empty();
    /// The number of characters.
    int GetLength() const { return m_block ? m_block->length : 0; }
    /// Nonzero when the length is 0.
    int IsEmpty() const { return GetLength() < 1; }

    /// The terminated text, never null; valid until the string changes.
    operator const Char*() const { return m_block ? m_block->Text() : NoText(); }
    /// The character at `index`, which is not checked; 0 for a string without text.
    Char GetAt(int index) const { return m_block ? m_block->Text()[index] : Char(); }
    /// The same as GetAt().
    Char operator[](int index) const { return GetAt(index); }
    /// Changes the character at `index`, which is not checked.
    void SetAt(int index, Char c);

    /// Gives write access to the text, with room for at least `minLength` characters and a
    /// terminator. The length stays until ReleaseBuffer().
    /// @return Null when memory runs out.
    Char* GetBuffer(int minLength);
    /// Sets the length after writing through GetBuffer(); -1 counts up to the first zero. Does
    /// nothing when the text is shared or has no room for that length.
    void ReleaseBuffer(int newLength = -1);

    /// The leading decimal integer, or 0.
    int GetInteger() const;
    /// The leading floating-point number, written with the locale's separator, or 0.
    float GetFloat() const;

    /// Compares unsigned code units.
    /// @return -1, 0 or 1. Null counts as less than any string that holds text.
    int Compare(const Char* other) const;
    /// Compares without regard to case.
    /// @return A negative number, 0 or a positive number.
    int CompareNoCase(const Char* other) const;

    /// The index of the first `c` at or after `start`, or -1.
    int Find(Char c, int start = 0) const;
    /// The index of the first occurrence of `text` at or after `start`, or -1.
    int Find(const Char* text, int start = 0) const;
    /// The index of the last `c`, or -1.
    int ReverseFind(Char c) const;
    /// The index of the first character that is in `set`, or -1.
    int FindOneOf(const Char* set) const;

    /// The first `count` characters, or as many as there are.
    String Left(int count) const;
    /// The last `count` characters, or as many as there are.
    String Right(int count) const;
    /// Up to `count` characters from index `first`; a negative `first` counts as 0.
    String Mid(int first, int count) const;
    /// Everything from index `first`.
    String Mid(int first) const;
    /// The leading run of characters that are in `set`.
    String SpanIncluding(const Char* set) const;
    /// The leading run of characters that are not in `set`.
    String SpanExcluding(const Char* set) const;

    /// Inserts `c` at `index`, which is clamped to the text.
    /// @return The new length; 0 when memory runs out.
    int Insert(int index, Char c);
    /// Inserts `text` at `index`, which is clamped to the text.
    /// @return The new length; 0 when memory runs out.
    int Insert(int index, const Char* text);
    /// Removes up to `count` characters from `index`; a negative `index` counts as 0.
    /// @return The new length; 0 when memory runs out.
    int Delete(int index, int count = 1);
    /// Removes every `c`.
    /// @return How many were removed.
    int Remove(Char c);
    /// Replaces every `from` by `to`.
    /// @return How many were replaced.
    int Replace(Char from, Char to);
    /// Replaces every occurrence of `from` by `to`, left to right and past embedded zeros. What was
    /// inserted is not searched again, and a null `to` counts as empty.
    /// @return How many were replaced.
    int Replace(const Char* from, const Char* to);

    /// Converts to upper case, one code unit at a time.
    void MakeUpper();
    /// Converts to lower case, one code unit at a time.
    void MakeLower();
    /// Reverses the code units.
    void MakeReverse();

    /// Removes leading white space.
    void TrimLeft();
    /// Removes a leading run of `c`.
    void TrimLeft(Char c);
    /// Removes the leading characters that are in `set`.
    void TrimLeft(const Char* set);
    /// Removes trailing white space.
    void TrimRight();
    /// Removes a trailing run of `c`.
    void TrimRight(Char c);
    /// Removes the trailing characters that are in `set`.
    void TrimRight(const Char* set);

    /// Replaces the text by `printf`-style output.
    ///
    /// `%s` and `%c` take this string's own character type and `%S` and `%C` the other one; the
    /// prefix `h` always means 8-bit and `l` always UTF-16. `I64` marks a 64-bit integer. `%n`
    /// takes its argument and stores nothing.
    void Format(const Char* format, ...);
    /// Format() with an argument list.
    void FormatV(const Char* format, va_list arguments);

    /// @{
    /// Equality as Compare() sees it. Without these, `==` would compare the text pointers.
    friend bool operator==(const String& a, const String& b) { return a.Compare(b) == 0; }
    friend bool operator==(const String& a, const Char* b) { return a.Compare(b) == 0; }
    friend bool operator==(const Char* a, const String& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const String& a, const String& b) { return a.Compare(b) != 0; }
    friend bool operator!=(const String& a, const Char* b) { return a.Compare(b) != 0; }
    friend bool operator!=(const Char* a, const String& b) { return b.Compare(a) != 0; }
    /// @}

protected:
    /// Makes sure that the string alone owns room for `length` characters; the text is not kept.
    /// @return False when memory runs out, and for a length below 1, which empties the string.
    bool AllocBeforeWrite(int length);
    /// Makes sure that the string alone owns its text.
    /// @return False for a string without text, and when memory runs out.
    bool CopyBeforeWrite();
    /// Becomes the `length` characters at `text`.
    void AssignCopy(int length, const Char* text);
    /// Gives `dest` a text of `count + extra` characters that starts with `count` characters of
    /// this one, from `index`.
    void AllocCopy(String& dest, int count, int index, int extra) const;
    /// Appends `length` characters, moving the text to a new block of exactly the combined length.
    void ConcatCopy(int length, const Char* text);
    /// Appends `length` characters, in place when there is room.
    void ConcatInPlace(int length, const Char* text);

private:
    // The head of a shared text; `capacity` characters and a terminator follow it.
    struct Block {
        std::atomic<int> refs;
        int length;
        int capacity;

        Char* Text() { return reinterpret_cast<Char*>(this + 1); }
    };

    static const Char* NoText() {
        if constexpr (sizeof(Char) == sizeof(char))
            return "";
        else
            return u"";
    }

    static Block* NewBlock(long long length);

    Block* Share() const {
        if (m_block)
            m_block->refs.fetch_add(1, std::memory_order_relaxed);
        return m_block;
    }

    String& Self() { return static_cast<String&>(*this); }
    const Char* Text() const { return *this; }
    bool OwnsRoomFor(long long length) const;
    void Adopt(Block* block);
    void SetLength(int length);
    bool Splice(int index, const Char* text, long long count, bool mayReuse);
    void Keep(int first, int count);

    Block* m_block = nullptr;
};

class CCA_String;
class CCA_WString;

/// @cond INTERNAL
extern template class CCA_StringBase<CCA_String, char>;
extern template class CCA_StringBase<CCA_WString, CA_WChar>;
/// @endcond

/// 8-bit text: UTF-8, a code page or plain bytes, as the operation that uses it says.
class TESSEL_API CCA_String : public CCA_StringBase<CCA_String, char> {
public:
    using CCA_StringBase::CCA_StringBase;
    using CCA_StringBase::operator=;

    /// Removes the trailing zeros of each number in a list that is separated by spaces:
    /// "2.0000 3.2500 -0.000" becomes "2 3.25 0".
    void TrimMeanlessDigits();
};

/// UTF-16 text. Lengths and indexes count code units, so a surrogate pair counts as two.
class TESSEL_API CCA_WString : public CCA_StringBase<CCA_WString, CA_WChar> {
public:
    using CCA_StringBase::CCA_StringBase;
    using CCA_StringBase::operator=;
};
