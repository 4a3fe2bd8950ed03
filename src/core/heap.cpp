/*
 * Allocates zeroed blocks that free themselves, formats text in the manner of printf, and escapes
 * text for display. The formatter walks the format once: take_conversion() reads flags, width,
 * precision and size, then append_conversion() takes the argument and appends the result to one
 * growing string. Both draw on the same argument list, so they must take its arguments in the
 * order of the format. Strings that follow a quote mark go through shown_text(), which
 * heap_shown_text() also uses, there with stricter treatment of bytes above 0x7f.
 */
#include "core/heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

std::string shown_text(std::string_view text, bool keep_line_breaks, bool is_utf8);

enum class argument_size { half, normal, wide };

struct conversion {
    bool left_justify = false;
    bool show_plus = false;
    bool blank_for_plus = false;
    bool alternate = false;
    bool zero_fill = false;
    int width = -1;
    int precision = -1;
    argument_size size = argument_size::normal;
};

// A va_list travels safely between functions only inside a record.
struct argument_list {
    va_list list;
};

bool take_flag(char flag, conversion &format)
{
    switch (flag) {
    case '-': format.left_justify = true; return true;
    case '+': format.show_plus = true; return true;
    case ' ': format.blank_for_plus = true; return true;
    case '#': format.alternate = true; return true;
    case '0': format.zero_fill = true; return true;
    default: return false;
    }
}

// Reads a width or a precision, from the format's digits or, for "*", from the next argument.
// Without either it gives 0, not -1.
int take_count(const char *&text, argument_list &arguments)
{
    if (*text == '*') {
        text++;
        return va_arg(arguments.list, int);
    }
    int count = 0;
    while (*text >= '0' && *text <= '9')
        count = count * 10 + (*text++ - '0');
    return count;
}

// Reads what stands between the "%" and the conversion's letter.
conversion take_conversion(const char *&text, argument_list &arguments)
{
    conversion format;
    while (take_flag(*text, format))
        text++;

    const int width = take_count(text, arguments);
    // A negative width from "*" means left-justified, as in printf: -6 gives width 6 with the
    // blanks after the text. A missing width arrives as 0, which append_pointer() relies on.
    format.left_justify |= width < 0;
    format.width = std::abs(width);
    if (*text == '.')
        format.precision = std::max(take_count(++text, arguments), 0);

    // "l", "ll", "L" and "z" all select the wide argument, "h" the half one; with several letters
    // the last decides.
    for (; *text && std::strchr("hlLz", *text); text++)
        format.size = *text == 'h' ? argument_size::half : argument_size::wide;
    return format;
}

void append_padded(std::string &out, std::string_view text, const conversion &format)
{
    const size_t blanks = size_t(std::max(format.width - int(text.size()), 0));
    out.append(format.left_justify ? 0 : blanks, ' ');
    out += text;
    out.append(format.left_justify ? blanks : 0, ' ');
}

// Takes the magnitude and the sign apart: the prefix holds the sign, and "#" adds "0" or "0x" to
// it. Zeros go between prefix and digits, blanks outside both. "%#06x" with 255 has the prefix
// "0x" and 6 - 2 = 4 places for the digits "ff", so it gives "0x00ff".
void heap_format_number(std::string &out, uint64_t value, char letter, std::string prefix, const conversion &format)
{
    const unsigned base = letter == 'o' ? 8 : letter == 'x' || letter == 'X' ? 16 : 10;
    const char *digit_set = letter == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    if (format.alternate && base != 10)
        prefix += base == 8 ? std::string("0") : std::string{'0', letter};

    std::string digits;
    // The test stands at the end so that the value 0 still gets its one digit.
    do {
        digits.insert(digits.begin(), digit_set[value % base]);
        value /= base;
    } while (value != 0);

    // Without a precision this is -1, which asks for no zeros. When a precision and zero fill are
    // both given, the larger count wins; left justification turns zero fill off.
    int places = format.precision;
    if (format.zero_fill && !format.left_justify)
        places = std::max(places, format.width - int(prefix.size()));
    prefix.append(size_t(std::max(places - int(digits.size()), 0)), '0');
    append_padded(out, prefix + digits, format);
}

void append_signed(std::string &out, const conversion &format, argument_list &arguments)
{
    int64_t value = format.size == argument_size::wide ? va_arg(arguments.list, long) : va_arg(arguments.list, int);
    // A half argument was promoted to int by the caller, so it is cut back to 16 bits here: 65535
    // prints as -1.
    if (format.size == argument_size::half)
        value = int16_t(value);
    const char *sign = value < 0 ? "-" : format.show_plus ? "+" : format.blank_for_plus ? " " : "";
    // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it
    // as signed would overflow.
    heap_format_number(out, value < 0 ? 0 - uint64_t(value) : uint64_t(value), 'd', sign, format);
}

void append_unsigned(std::string &out, char letter, const conversion &format, argument_list &arguments)
{
    const uint64_t value =
        format.size == argument_size::wide ? va_arg(arguments.list, unsigned long) : va_arg(arguments.list, unsigned);
    heap_format_number(out, format.size == argument_size::half ? uint16_t(value) : value, letter, "", format);
}

void append_string(std::string &out, const char *text, const conversion &format, bool quoted)
{
    if (!text)
        text = "<NULL>";
    // With a precision no more than that many bytes are looked at, so the text then needs no
    // terminating zero.
    const size_t length = format.precision < 0 ? std::strlen(text) : strnlen(text, size_t(format.precision));
    // The precision counts bytes before escaping, the width characters after it: "%.2s" in quotes
    // cuts "a\nb" to two bytes and shows three characters, a, backslash and n.
    append_padded(out, quoted ? shown_text({text, length}, false, false) : std::string{text, length}, format);
}

// What a message puts in quotes comes from outside: a name, a command, a line of a file.
bool opens_quote(char before)
{
    return before == '`' || before == '\'' || before == '"';
}

void append_pointer(std::string &out, const void *pointer, conversion format)
{
    // A plain "%p" gives at least eight digits, filled up with zeros. The format is taken by value
    // so that this change stays here.
    if (format.width == 0) {
        format.width = 8;
        format.zero_fill = true;
    }
    heap_format_number(out, reinterpret_cast<uintptr_t>(pointer), 'x', "", format);
}

void append_conversion(std::string &out, char letter, const conversion &format, argument_list &arguments, bool quoted)
{
    switch (letter) {
    case 'd':
    case 'i': append_signed(out, format, arguments); break;
    case 'u':
    case 'o':
    case 'x':
    case 'X': append_unsigned(out, letter, format, arguments); break;
    case 'c': append_padded(out, std::string(1, char(va_arg(arguments.list, int))), format); break;
    case 's': append_string(out, va_arg(arguments.list, const char *), format, quoted); break;
    case 'p': append_pointer(out, va_arg(arguments.list, const void *), format); break;
    case '%':
    // The format ended within a conversion. The "%" is shown, and the caller must not step past
    // the terminator.
    case '\0': out += '%'; break;
    // An unknown letter is shown as it stands, and no argument is taken for it.
    default: out += {'%', letter}; break;
    }
}

// The length of the UTF-8 sequence that the text starts with: 1 for ASCII, 0 for a byte that starts none, or one
// that is cut short, overlong or a surrogate.
size_t utf8_sequence_length(std::string_view text)
{
    // Past the end this gives 0, which is no continuation byte, so a sequence that is cut short
    // fails without a check of its own.
    const auto byte = [&](size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0U; };
    const unsigned lead = byte(0);
    const auto continues = [&](size_t at, unsigned low = 0x80, unsigned high = 0xbf) {
        return byte(at) >= low && byte(at) <= high;
    };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return continues(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        // The narrower ranges for the second byte keep out overlong forms after 0xe0 and
        // surrogates after 0xed. Below, 0xf0 and 0xf4 do the same for overlong forms and for
        // values above U+10FFFF.
        const bool second = lead == 0xe0 ? continues(1, 0xa0) : lead == 0xed ? continues(1, 0x80, 0x9f) : continues(1);
        return second && continues(2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        const bool second = lead == 0xf0 ? continues(1, 0x90) : lead == 0xf4 ? continues(1, 0x80, 0x8f) : continues(1);
        return second && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

} // namespace

void heap_free::operator()(uint8_t *block) const
{
    std::free(block);
}

heap_block heap_alloc_array(size_t count, size_t size)
{
    // Neither factor is passed as 0, since calloc() may then return null, which would be taken for
    // exhausted memory. calloc() also returns null when the product overflows, so that ends the
    // program too.
    heap_block block{static_cast<uint8_t *>(std::calloc(std::max<size_t>(count, 1), std::max<size_t>(size, 1)))};
    if (!block) {
        std::fputs("Out of memory.\n", stderr);
        std::exit(-1);
    }
    return block;
}

heap_block heap_alloc_zeroed(size_t size)
{
    return heap_alloc_array(size, 1);
}

std::string heap_format_string_va(const char *format, va_list list)
{
    argument_list arguments;
    // Works on a copy, so the caller's list is not advanced and stays the caller's to end.
    va_copy(arguments.list, list);
    std::string out;
    while (*format) {
        if (*format != '%') {
            out += *format++;
            continue;
        }
        // Looks at the output so far, before this conversion adds to it, so a quote mark that ends
        // an earlier argument counts as well.
        const bool quoted = !out.empty() && opens_quote(out.back());
        const conversion details = take_conversion(++format, arguments);
        append_conversion(out, *format, details, arguments, quoted);
        if (*format)
            format++;
    }
    va_end(arguments.list);
    return out;
}

namespace
{

// A text that the formatter quotes need not be UTF-8: it may be PETSCII, on its way to the machine. Its other bytes are
// left to where the message is shown.
std::string shown_text(std::string_view text, bool keep_line_breaks, bool is_utf8)
{
    constexpr char hex_digits[] = "0123456789abcdef";
    const auto escaped = [&](std::string_view bytes) {
        std::string shown;
        for (const char c : bytes) {
            const auto code = static_cast<unsigned char>(c);
            shown += {'\\', 'x', hex_digits[code >> 4], hex_digits[code & 15]};
        }
        return shown;
    };
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        // Outside UTF-8 a byte above 0x7f counts as a character of its own and passes unchanged
        // below. In UTF-8 a length of 0 marks a bad byte, which is escaped alone; reading goes on
        // with the next one, so "\xe2\x82A" shows two escapes and then A.
        const size_t length =
            is_utf8 || static_cast<unsigned char>(c) < 0x80 ? utf8_sequence_length(text.substr(at)) : 1;
        if (length > 1) {
            // A C1 control steers a terminal as ESC does.
            const bool c1_control = c == '\xc2' && static_cast<unsigned char>(text[at + 1]) < 0xa0;
            shown += c1_control ? escaped(text.substr(at, length)) : std::string(text.substr(at, length));
            at += length;
            continue;
        }
        const auto code = static_cast<unsigned char>(c);
        if (length == 1 && ((code >= 0x20 && code != 0x7f) || (keep_line_breaks && (c == '\n' || c == '\t'))))
            shown += c;
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else
            shown += escaped(text.substr(at, 1));
        at++;
    }
    return shown;
}

} // namespace

std::string heap_shown_text(std::string_view text, bool keep_line_breaks)
{
    return shown_text(text, keep_line_breaks, true);
}

std::string heap_format_string(const char *format, ...)
{
    return FORMATTED_ARGUMENTS(format);
}
