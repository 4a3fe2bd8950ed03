// Raw memory blocks behind an owning handle, and the formatter that composes every text.
#pragma once

#include "core/types.h"

#include <cstdarg>
#include <memory>

struct heap_free {
    void operator()(uint8_t *block) const;
};
using heap_block = std::unique_ptr<uint8_t[], heap_free>;

// A large block costs the host nothing until it is touched. Exhausted memory ends the program with a message.
heap_block heap_alloc_zeroed(size_t size);
heap_block heap_alloc_array(size_t count, size_t size);

// Like printf for integers, characters, strings and pointers. There are no floating-point conversions, a null string
// prints "<NULL>", and the value 0 always has a digit. A string that the format puts in quotes (`%s', '%s' or "%s")
// comes from outside, and is shown with heap_shown_text(), so that a name can neither steer the terminal nor pass for
// a line of its own.
[[gnu::format(printf, 1, 2)]] std::string heap_format_string(const char *format, ...);
[[gnu::format(printf, 1, 0)]] std::string heap_format_string_va(const char *format, va_list arguments);

// The text with its control characters written as escapes (\n, \t, \r, \x1b), the C1 ones of UTF-8 and the bytes
// that are no UTF-8 too (\xc2\x9b, \xff); other UTF-8 text stays as it is, and so do line breaks and tabs, if kept.
// Every name that a message shows passes through it.
std::string heap_shown_text(std::string_view text, bool keep_line_breaks = false);

// Inside a function that ends in (format, ...): the text that its arguments give. Only a macro can reach them.
#define FORMATTED_ARGUMENTS(format)                                                                                    \
    __extension__({                                                                                                    \
        va_list arguments;                                                                                             \
        va_start(arguments, format);                                                                                   \
        std::string formatted = heap_format_string_va(format, arguments);                                              \
        va_end(arguments);                                                                                             \
        formatted;                                                                                                     \
    })
