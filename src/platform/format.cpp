/*
 * Formats text in one pass over the format, for char and char16_t output alike. Run copies plain
 * characters and hands each "%" to ParseConversion, whose result Convert uses to take the argument
 * of the right type. Numbers are left to snprintf, while strings and characters are padded here
 * and transcoded when their width differs from the output's. m_length counts the whole text even
 * after the output is full, so writes must check the room first. A failed conversion clears m_ok,
 * which ends the loop.
 */
#include "platform/format.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/utf.h"

namespace tessel::platform {
namespace {

constexpr std::string_view kFlags = "-+ #0'";
constexpr std::string_view kNullText = "(null)";

enum class Size { Default, Byte, Short, Long, Wide64, LongDouble };

struct SizePrefix {
    std::string_view text;
    Size size;
};

// Longer prefixes stand before the ones that they start with.
constexpr SizePrefix kSizePrefixes[] = {
    {"I64", Size::Wide64}, {"I32", Size::Default}, {"I", Size::Wide64},     {"hh", Size::Byte},
    {"h", Size::Short},    {"ll", Size::Wide64},   {"l", Size::Long},       {"j", Size::Wide64},
    {"z", Size::Wide64},   {"t", Size::Wide64},    {"L", Size::LongDouble}, {"F", Size::Default},
    {"N", Size::Default},
};

// One parsed conversion. `flags` runs parallel to kFlags, a negative precision means that none was
// given, and a letter of 0 means that the format ended too early.
struct Conversion {
    std::array<bool, kFlags.size()> flags{};
    int width = 0;
    int precision = -1;
    Size size = Size::Default;
    char32_t letter = 0;

    bool& AlignsLeft() { return flags[kFlags.find('-')]; }

    // The format for snprintf, with the width and the precision as arguments.
    auto ToFormat(std::string_view sizePrefix) const {
        // "%-08I64d" becomes "%-0*.*lld", with 8 and -1 passed as arguments. snprintf treats a
        // negative precision as absent, so one shape of format serves each case. The array starts
        // out zeroed and is longer than the longest format, which supplies the terminator.
        std::array<char, kFlags.size() + sizeof "%*.*lld"> format{'%'};
        auto end = format.begin() + 1;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            if (flags[i])
                *end++ = kFlags[i];
        }
        for (const std::string_view part : {std::string_view("*.*"), sizePrefix})
            end = std::copy(part.begin(), part.end(), end);
        *end = static_cast<char>(letter);
        return format;
    }
};

template <class Char>
class Formatter {
public:
    Formatter(std::span<Char> output, const Char* format, va_list arguments,
              const ScratchMemory* scratch)
        : m_output(output), m_format(format), m_scratch(scratch) {
        // Arguments are taken from a copy, so the caller's list does not move; the destructor ends
        // the copy.
        va_copy(m_arguments, arguments);
    }
    Formatter(const Formatter&) = delete;
    Formatter& operator=(const Formatter&) = delete;
    ~Formatter() { va_end(m_arguments); }

    std::optional<std::size_t> Run() {
        while (m_ok && m_format && *m_format) {
            if (Accept("%"))
                Convert(ParseConversion());
            else
                Put(*m_format++);
        }
        // With room for 4, "hello" leaves "hel" and a terminator at index 3, and the result is
        // still 5. An empty output would make size() - 1 wrap.
        m_output[std::min(m_length, m_output.size() - 1)] = 0;
        return m_ok ? std::optional(m_length) : std::nullopt;
    }

private:
    template <class T>
    T Next() {
        return va_arg(m_arguments, T);
    }

    bool Accept(std::string_view text) {
        // The comparison stops at the first difference, so it does not read past the format's
        // terminator. m_format moves only on a full match.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (m_format[i] != static_cast<Char>(text[i]))
                return false;
        }
        m_format += text.size();
        return true;
    }

    bool AcceptFlag(Conversion& conversion) {
        for (std::size_t i = 0; i < kFlags.size(); ++i) {
            if (Accept(kFlags.substr(i, 1)))
                return conversion.flags[i] = true;
        }
        return false;
    }

    int ParseNumber() {
        // INT_MIN has no positive counterpart, so it is raised by one to keep std::abs in
        // ParseConversion defined.
        if (Accept("*"))
            return std::max(Next<int>(), -INT_MAX);
        long long number = 0;
        // Capping at each step keeps the next multiplication within long long, however many digits
        // follow. No digits give 0, so "%.f" has a precision of 0.
        for (; *m_format >= '0' && *m_format <= '9'; ++m_format)
            number = std::min<long long>(number * 10 + (*m_format - '0'), INT_MAX);
        return static_cast<int>(number);
    }

    Conversion ParseConversion() {
        Conversion conversion;
        while (AcceptFlag(conversion)) {
        }
        const int width = ParseNumber();
        // A negative width from "*" means left alignment: -8 sets the flag and leaves a width of
        // 8. A "-" flag that is already set stays set.
        conversion.AlignsLeft() |= width < 0;
        conversion.width = std::abs(width);
        if (Accept("."))
            conversion.precision = ParseNumber();
        for (const SizePrefix& prefix : kSizePrefixes) {
            if (Accept(prefix.text)) {
                conversion.size = prefix.size;
                break;
            }
        }
        // At the terminator m_format stays where it is, so that Run stops there. The unsigned step
        // keeps a char above 127 from being sign-extended into a huge char32_t.
        if (*m_format)
            conversion.letter = static_cast<std::make_unsigned_t<Char>>(*m_format++);
        return conversion;
    }

    void Convert(Conversion conversion) {
        switch (conversion.letter) {
            case 0:
                return;
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                return PutInteger(conversion);
            case 'a':
            case 'A':
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
                if (conversion.size == Size::LongDouble)
                    return PutNumber(conversion, "L", Next<long double>());
                return PutNumber(conversion, "", Next<double>());
            case 'p':
                return PutNumber(conversion, "", Next<void*>());
            case 'n':
                // Writing through an argument serves attackers more than callers.
                Next<void*>();
                return;
            case 'c':
            case 'C':
            case 's':
            case 'S':
                return TakesWideText(conversion) ? PutArgument<char16_t>(conversion)
                                                 : PutArgument<char>(conversion);
            // "%%" arrives here and puts one "%". An unknown letter is put as it stands and takes
            // no argument.
            default:
                return Put(static_cast<Char>(conversion.letter));
        }
    }

    // An h or l prefix decides by itself. Otherwise lower-case letters mean the output's own width
    // and capitals the other one: "%S" takes 8-bit text in a char16_t format and 16-bit text in a
    // char format.
    static bool TakesWideText(const Conversion& conversion) {
        if (conversion.size == Size::Short || conversion.size == Size::Long)
            return conversion.size == Size::Long;
        const bool ownWidth = conversion.letter == 's' || conversion.letter == 'c';
        return ownWidth == std::is_same_v<Char, char16_t>;
    }

    void PutInteger(const Conversion& conversion) {
        switch (conversion.size) {
            case Size::Byte:
                // A char or short is promoted to int when passed through "...", so int is what
                // must be taken; the prefix makes snprintf narrow it again.
                return PutNumber(conversion, "hh", Next<int>());
            case Size::Short:
                return PutNumber(conversion, "h", Next<int>());
            case Size::Long:
                return PutNumber(conversion, "l", Next<long>());
            case Size::Wide64:
                return PutNumber(conversion, "ll", Next<long long>());
            default:
                return PutNumber(conversion, "", Next<int>());
        }
    }

    void PutNumber(const Conversion& conversion, std::string_view sizePrefix, auto value) {
        const auto format = conversion.ToFormat(sizePrefix);
        const auto print = [&](char* text, std::size_t room) {
            return std::snprintf(text, room, format.data(), conversion.width, conversion.precision,
                                 value);
        };

        if constexpr (std::is_same_v<Char, char>) {
            // Straight into the room that is left, cut as snprintf cuts it.
            const int printed = m_length < m_output.size()
                                    ? print(&m_output[m_length], m_output.size() - m_length)
                                    : print(nullptr, 0);
            // snprintf gives the full length even when it cuts the text, so m_length may pass the
            // end of the output. Later calls then only measure.
            m_ok = printed >= 0;
            if (m_ok)
                m_length += static_cast<std::size_t>(printed);
            return;
        }

        std::array<char, 128> usual;
        // snprintf writes char only, so for UTF-16 the number is first printed here and then
        // widened by PutText.
        const int printed = print(usual.data(), usual.size());
        m_ok = printed >= 0;
        if (!m_ok)
            return;
        const auto length = static_cast<std::size_t>(printed);
        if (length < usual.size())
            return PutText(std::string_view(usual.data(), length));

        m_ok = m_scratch != nullptr;
        if (!m_ok)
            return;
        const auto release = [this](char* text) { m_scratch->release(text); };
        // Adds one for the terminator, which `length` leaves out. The block goes back through
        // `release` on each way out, and a null one is not released.
        const std::unique_ptr<char, decltype(release)> large(
            static_cast<char*>(m_scratch->allocate(length + 1)), release);
        m_ok = large && print(large.get(), length + 1) == printed;
        if (m_ok)
            PutText(std::string_view(large.get(), length));
    }

    template <class From>
    void PutArgument(Conversion& conversion) {
        if (conversion.letter == 'c' || conversion.letter == 'C') {
            // A char or char16_t also arrives as an int. The view has a length of one, so a zero
            // character is put like any other.
            const auto c = static_cast<From>(Next<int>());
            return PutPadded(conversion, std::basic_string_view(&c, 1));
        }
        // With a precision the text need not be terminated.
        const std::size_t limit =
            conversion.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(conversion.precision);
        const From* text = Next<const From*>();
        if (!text)
            return PutPadded(conversion, kNullText.substr(0, limit));
        std::size_t length = 0;
        // The limit is tested before the character is read, so "%.3s" looks at no more than three
        // units. It counts units of the argument, not of the output.
        while (length < limit && text[length])
            ++length;
        PutPadded(conversion, std::basic_string_view(text, length));
    }

    void PutPadded(Conversion& conversion, auto text) {
        std::size_t length = 0;
        // The width is measured in output units, so the text is transcoded once to count and again
        // to write. Taking the larger value first keeps the subtraction from wrapping: a width of
        // 5 pads 2 units by 3, and 7 units by 0.
        ForEachUnit(text, [&](Char) { ++length; });
        const std::size_t padding =
            std::max(static_cast<std::size_t>(conversion.width), length) - length;
        if (!conversion.AlignsLeft())
            PutSpaces(padding);
        PutText(text);
        if (conversion.AlignsLeft())
            PutSpaces(padding);
    }

    template <class From>
    static void ForEachUnit(std::basic_string_view<From> text, auto put) {
        if constexpr (std::is_same_v<From, Char>)
            std::for_each(text.begin(), text.end(), put);
        else
            Transcode<Char>(text, OnInvalid::Replace, put);
    }

    void PutText(auto text) {
        ForEachUnit(text, [this](Char c) { Put(c); });
    }

    void PutSpaces(std::size_t count) {
        // Fills only the room that is left but counts all the spaces, so a huge width costs no
        // long loop.
        if (m_length < m_output.size())
            std::fill_n(&m_output[m_length], std::min(count, m_output.size() - m_length), ' ');
        m_length += count;
    }

    void Put(Char c) {
        if (m_length < m_output.size())
            m_output[m_length] = c;
        ++m_length;
    }

    std::span<Char> m_output;
    const Char* m_format;
    const ScratchMemory* m_scratch;
    va_list m_arguments;
    std::size_t m_length = 0;
    bool m_ok = true;
};

}  // namespace

template <class Char>
std::optional<std::size_t> FormatText(std::span<Char> output, const Char* format, va_list arguments,
                                      const ScratchMemory* scratch) {
    return Formatter<Char>(output, format, arguments, scratch).Run();
}

template std::optional<std::size_t> FormatText(std::span<char>, const char*, va_list,
                                               const ScratchMemory*);
template std::optional<std::size_t> FormatText(std::span<char16_t>, const char16_t*, va_list,
                                               const ScratchMemory*);

}  // namespace tessel::platform
