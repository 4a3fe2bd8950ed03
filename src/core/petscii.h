// Conversions between PETSCII, screen codes and ASCII.
#pragma once

#include "core/types.h"

enum class petscii_rule {
    from_ascii,
    to_ascii,               // control codes become "."
    to_ascii_with_controls, // control codes become letters
};

uint8_t petscii_to_screencode(uint8_t code);
uint8_t petscii_from_screencode(uint8_t code);
uint8_t petscii_from_ascii(char character);
char petscii_to_ascii(uint8_t code, bool show_controls = false);

std::string petscii_convert_string(std::string_view text, petscii_rule rule);
byte_vector petscii_string_to_screencodes(std::string_view text);
