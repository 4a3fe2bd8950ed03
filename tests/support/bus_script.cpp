/*
 * Turns a script of bus accesses into 6502 source plus a list of monitor commands, and checks
 * where the machine stopped. compile() gives each step a slot of step_size bytes, so the address
 * of a JAM in the monitor's output leads back to its step. At run time a STOP in the KERNAL enters
 * the monitor first; the text from commands_of() prepares the RAM there and starts the script.
 * expect_planned_stops() then compares the reported jams, in order, with the planned ones.
 */
#include "support/bus_script.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{

// The longest steps take 10 bytes: a store is LDX 2, LDA 2, STA 3, DEX 1 and BNE 2, an expectation
// LDA 3, AND 2, CMP 2, BEQ 2 and STOP 1. Code that outgrows the slot leaves compile() no room to
// pad.
constexpr unsigned step_size = 12;

struct compiled_script {
    unsigned origin;
    std::vector<std::string> steps;
    std::string source;
    std::string commands;
    std::vector<unsigned> stops; // the steps at which the program should enter the monitor
};

std::string hex(unsigned value)
{
    std::ostringstream text;
    text << '$' << std::hex << value;
    return text.str();
}

std::string compile_access(const std::string &step)
{
    // Fields 1 to 5 are the address, the byte to store, the count, the mask and the expected byte.
    static const std::regex syntax{R"((\w{4})(?:=(\w\w))?(?:\*(\d+))?(?:&(\w\w))?(?::(\w\w))?)"};
    std::smatch field;
    if (!std::regex_match(step, field, syntax))
        ADD_FAILURE() << "no such step: " << step;

    // A count of 256 becomes LDX #0: DEX comes before BNE, so X goes from 0 to 255 and the loop
    // still makes 256 rounds.
    std::string source = "ldx #" + std::to_string(field[3].matched ? std::stoi(field[3]) % 256 : 1) + "\n";
    if (field[5].matched) {
        const std::string mask = field[4].matched ? field[4].str() : "ff";
        // BEQ *+3 skips itself and the STOP, so a wrong byte jams within the slot of its own step.
        return "lda $" + field[1].str() + "\nand #$" + mask + "\ncmp #$" + field[5].str() + "\nbeq *+3\nSTOP\n";
    }
    // The ! forces absolute addressing even for page zero, because BNE *-4 counts on a 3-byte STA
    // or LDA before the DEX.
    source += field[2].matched ? "lda #$" + field[2].str() + "\nsta !$" : "lda !$";
    return source + field[1].str() + "\ndex\nbne *-4\n";
}

// Every step takes the same room, so the address of a stop names its step.
compiled_script compile(const std::string &script, unsigned origin)
{
    // The braces are tried first, so a monitor command keeps its blanks.
    static const std::regex step_syntax{R"(\{[^}]*\}|\S+)"};
    compiled_script result{.origin = origin};
    result.steps.assign(std::sregex_token_iterator{script.begin(), script.end(), step_syntax}, {});

    for (unsigned index = 0; index < result.steps.size(); ++index) {
        const std::string &step = result.steps[index];
        const unsigned address = origin + index * step_size;
        if (step.front() == '{') {
            result.source += "STOP\n";
            // The JAM is 1 byte long, so going on at address + 1 slides through the NOPs into the
            // next step.
            result.commands += step.substr(1, step.size() - 2) + "\ng " + hex(address + 1) + "\n";
            result.stops.push_back(index);
        } else {
            result.source += compile_access(step);
        }
        result.source += ".dsb " + hex(address + step_size) + "-*,$ea\n";
    }
    result.source += "STOP\n";
    // The final STOP counts as step steps.size(), so even an empty script has a planned stop.
    result.stops.push_back(unsigned(result.steps.size()));
    return result;
}

void expect_planned_stops(const compiled_script &script, const machine_result &result)
{
    static const std::regex jam{R"(JAM at \$(\w{4}))"};
    size_t passed = 0;
    for (std::sregex_iterator stop{result.err.begin(), result.err.end(), jam}, end; stop != end; ++stop) {
        // With the origin $0203, a JAM at $0218 is 21 bytes in, which is step 1. An address below
        // the origin wraps round to a huge number, so the KERNAL's own STOP is passed over whether
        // it lies below the script or far above it.
        const size_t step = (std::stoul(stop->str(1), nullptr, 16) - script.origin) / step_size;
        if (step > script.steps.size())
            continue;
        if (step != script.stops[passed]) {
            ADD_FAILURE() << "step " << step + 1 << " failed: " << script.steps.at(step) << "\n" << result.out;
            return;
        }
        if (++passed == script.stops.size())
            return;
    }
    ADD_FAILURE() << "the program did not reach its end\n" << result.out << result.err;
}

argument_list with_basic(const test_folder &folder, argument_list options)
{
    options.insert(options.begin(), {"-basic", folder.write("basic.rom", byte_vector(0x2000, 0xba))});
    return options;
}

std::string commands_of(const std::string &loading, const compiled_script &script)
{
    // Each g leaves the monitor, so the commands after it wait for the next stop. Clearing $02
    // here starts the NMI count at 0.
    return "bank ram\n> 8000 cc\n> a000 cc\n> 0002 00\n" + loading + "g " + hex(script.origin) + "\n" +
           script.commands + "r\n";
}

machine_result run(const test_folder &folder, const argument_list &options, const std::string &kernal,
                   const std::string &loading, const compiled_script &script)
{
    machine_result result = run_as_kernal(
        folder, kernal, {.options = with_basic(folder, options), .commands = commands_of(loading, script)});
    expect_planned_stops(script, result);
    return result;
}

compiled_script compile_in_ram(const test_folder &folder, const std::string &script, const std::string &program)
{
    // INC $02 takes 2 bytes and RTI 1, so the script starts right behind the handler, at $0203.
    const compiled_script compiled = compile(script, script_nmi_counter + 3);
    const std::string address = hex(script_nmi_counter);
    folder.write(program, assemble(".word " + address + "\n*=" + address + "\ninc $02\nrti\n" + compiled.source));
    return compiled;
}

} // namespace

machine_result run_script_in_ram(const test_folder &folder, const argument_list &options, const std::string &script)
{
    return run(folder, options, "STOP\n", "load \"script.prg\" 0\n", compile_in_ram(folder, script, "script.prg"));
}

script_machine script_machine_in_ram(const test_folder &folder, const argument_list &options, const std::string &script,
                                     const std::string &program)
{
    const compiled_script compiled = compile_in_ram(folder, script, program);
    const std::string kernal = folder.write("test-kernal", assemble_rom(kernal_start + "STOP\n", 0xe000, 0x2000));
    return {
        joined({built_program("zyn")}, zyn_test_arguments(joined({"-kernal", kernal}, with_basic(folder, options)))),
        commands_of("load \"" + program + "\" 0\n", compiled)};
}

machine_result run_script_in_rom(const test_folder &folder, const argument_list &options, const std::string &script)
{
    // The start code and its STOP occupy the ROM from $E000, so the script begins a page later.
    constexpr unsigned origin = 0xe100;
    const compiled_script compiled = compile(script, origin);
    return run(folder, options, "STOP\n.dsb " + hex(origin) + "-*,$ff\n" + compiled.source, "", compiled);
}
