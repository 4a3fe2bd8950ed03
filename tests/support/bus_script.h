// Tests of memory-mapped hardware, written as the accesses that a 6502 program makes in the real zyn and the bytes it
// must see. Steps are separated by blanks; addresses and bytes are hexadecimal, counts decimal (1 to 256).
//
//     de00=23     stores          de61       reads            8000:03     reads, and expects $03
//     df10=ff*4   four times      de61*255   255 times        de01&81:80  the same, for some bits
//     {reset 1}   stops the program for a monitor command
//
// BASIC's ROM is filled with $BA and the KERNAL's with $FF from $F800 on. $8000 and $A000 of the RAM hold $CC.
#pragma once

#include "support/machine.h"

// The program runs in RAM below $1000, whatever a cartridge maps. A ROM that takes over the vectors must stop the
// machine after a reset, and may send NMIs to `script_nmi_counter`, which counts them at $02.
constexpr uint16_t script_nmi_counter = 0x0200;
machine_result run_script_in_ram(const test_folder &folder, const argument_list &options, const std::string &script);

// The program runs in the KERNAL's ROM, whatever happens to the RAM.
machine_result run_script_in_rom(const test_folder &folder, const argument_list &options, const std::string &script);

// A machine that the test starts itself (as a running_program), which waits in the monitor until it is sent the
// commands, then runs the script as run_script_in_ram does and waits for more. The program is kept in the folder under
// its name, so that machines side by side keep theirs.
struct script_machine {
    argument_list command;
    std::string commands;
};
script_machine script_machine_in_ram(const test_folder &folder, const argument_list &options, const std::string &script,
                                     const std::string &program);
