// Runs a 6502 program in the real zyn and reads back what it did.
//
// Sources are in the syntax of xa. They stop the machine with the macro STOP, a JAM opcode that enters the monitor
// and costs nothing before it is reached.
#pragma once

#include "support/programs.h"

// The raw output of the assembler. An error fails the test.
byte_vector assemble(const std::string &source);

// The source assembled at the origin and padded with $FF to a ROM of that size. It must define the label `reset`, and
// may define `irq` and `nmi`, which the vectors at the ROM's end then name; without them an interrupt just returns.
byte_vector assemble_rom(const std::string &source, unsigned origin, size_t size);

// A PRG file for $0801: a line of BASIC that starts the source, which follows it.
byte_vector assemble_prg(const std::string &source);

struct machine_setup {
    argument_list options;
    std::string commands; // for the monitor, from the first STOP on
    argument_list environment;
    int time_limit_seconds = 60;
    // Warp shows only some frames, and a picture taken in mid-run is the last one shown. This runs without warp and
    // without a speed limit instead, and draws every frame.
    bool every_frame_drawn = false;
};

struct machine_result : run_result {
    byte_vector ram; // all 64 KB, as they were after the last command

    byte_vector bytes(unsigned address, size_t count) const;
    unsigned word(unsigned address) const;
};

// How a KERNAL of a test's own begins at $E000, under the label `reset`: interrupts off, the stack set and I/O, BASIC
// and itself mapped in.
extern const std::string kernal_start;

// The first lines of a KERNAL of a test's own that the monitor sends on after each of its stops: it goes on with the
// label `setup`, and `resume_command` has it go on with `next`.
extern const std::string resumable_start;
extern const std::string resume_command;

// 6502 source of the last part of a round that has just started a timer and cleared X and the I flag: it counts in X
// the INX instructions that run until the interrupt, whose handler, at `irq`, stores the count at `counts`,Y, reads
// `acknowledge` to quiet the interrupt and drops its frame. The next of 256 rounds starts at `round`; then it stops.
std::string count_until_interrupt(const std::string &counts, const std::string &acknowledge);

// 6502 source that, entered in any cycle of a line without DMA, leaves in the same cycle of `line` each time. It
// finds its cycle in the 63 lines from there at most, which must have no DMA either, and then waits for the line in
// steps of a line, comparing the low byte of the line's number. It changes A, X and the zero-page byte `scratch`.
std::string cycle_of_line(int line, unsigned scratch);

// The source is the KERNAL, at $E000, after kernal_start; it may define `irq` and `nmi`. Nothing else has touched the
// chips.
machine_result run_as_kernal(const test_folder &folder, const std::string &source, const machine_setup &setup = {});

// The source runs at $C000, called from BASIC once the free ROM set has booted.
machine_result run_on_free_roms(const test_folder &folder, const std::string &source, const machine_setup &setup = {});

// The options of zyn that have BASIC call the source at $C000 once the free ROM set has booted, after the keys typed
// first (as for -keybuf). The program and the monitor's commands that load it are written into the folder.
argument_list calling_on_free_roms(const test_folder &folder, const std::string &source,
                                   const std::string &typed_first = {});

// Source for the free ROM set that prints "HI" and a carriage return on unit 4, and stops.
std::string print_hi_on_unit_4();
// Opens the command channel of unit 8, with the name that A, X and Y give as for SETNAM.
std::string open_command_channel_of_unit_8();

// For a machine that finds its own program, through autostart, a cartridge or a snapshot.
machine_result run_machine(const test_folder &folder, const machine_setup &setup);
