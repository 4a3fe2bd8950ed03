// What a channel operation of a bus device answers, as the bits of the KERNAL's status byte.
#pragma once

constexpr int serial_status_ok = 0x00;
constexpr int serial_status_error = 0x02;
constexpr int serial_status_eof = 0x40; // comes with the last byte
constexpr int serial_status_not_present = 0x80;
constexpr int serial_status_no_answer = 0x83;
