/*
 * Reads the arguments of the monitor's commands through mon_parser and then calls the functions
 * that do the work. Most commands read everything first and act only once in.finish() has agreed,
 * so a bad argument stops them before they have any effect; run_registers instead stores each
 * value as it goes. Some functions switch the scanner state with in.enter before they read,
 * because the same text gives other tokens in another state. The default radix and the side
 * effects flag last from one command to the next.
 */
#include "monitor/syntax.h"

#include "monitor/commands.h"
#include "monitor/mon_util.h"
#include "monitor/visit.h"

namespace
{

constexpr const char *memspace_names[memspace_count] = {"Default", "Computer", "Disk8", "Disk9", "Disk10", "Disk11"};

monitor_radix default_radix = monitor_radix::hexadecimal;
bool side_effects = false; // only kept and shown: the monitor always reads as the CPU does

const char *radix_name(monitor_radix radix)
{
    switch (radix) {
    case monitor_radix::hexadecimal: return "Hexadecimal";
    case monitor_radix::decimal: return "Decimal";
    case monitor_radix::octal: return "Octal";
    case monitor_radix::binary: return "Binary";
    }
    return "Unknown";
}

std::optional<monitor_radix> optional_radix(mon_parser &in)
{
    const auto letter = in.accept(token_kind::radix);
    return letter ? std::optional{static_cast<monitor_radix>(letter->value)} : std::nullopt;
}

// Without arguments, every command that sets checkpoints lists them.
bool listed_checkpoints(mon_parser &in)
{
    if (!in.at_end())
        return false;
    if (in.finish())
        mon_checkpoint_list();
    // True even if finish() has failed, as the callers must not go on to read a range.
    return true;
}

bool added_checkpoint(mon_parser &in, checkpoint_kind kind)
{
    const monitor_range range = in.address_or_range();
    if (in.finish())
        mon_checkpoint_add(kind, range);
    return in.ok();
}

} // namespace

monitor_radix mon_default_radix()
{
    return default_radix;
}

std::string rest_of_line(mon_parser &in)
{
    in.enter(scanner_state::rest_of_line);
    return in.text();
}

std::optional<std::string> optional_rest_of_line(mon_parser &in)
{
    return in.at_end_of_line() ? std::nullopt : std::optional{rest_of_line(in)};
}

std::string folder_name(mon_parser &in)
{
    in.enter(scanner_state::file_name);
    // A name without quotes, or without the closing one, gives no text token in this state, so the
    // rest of the line is taken as the name.
    return in.peek().kind == token_kind::text ? in.file_name() : rest_of_line(in);
}

std::optional<std::string> optional_folder_name(mon_parser &in)
{
    return in.at_end_of_line() ? std::nullopt : std::optional{folder_name(in)};
}

std::string cpu_type_name(mon_parser &in)
{
    in.enter(scanner_state::cpu_type);
    return std::string{in.expect(token_kind::word).text};
}

monitor_range saved_range(mon_parser &in)
{
    // Eight digits are let through because they may hold both addresses.
    if (!in.at_address() && in.peek().kind != token_kind::eight_digits)
        in.fail(parse_error::address_expected);
    return in.range();
}

void run_bank(mon_parser &in)
{
    in.enter(scanner_state::bank);
    const memspace space = in.optional_prefix();
    const auto name = in.accept(token_kind::word);
    if (in.finish())
        mon_bank(space, name ? std::optional{name->text} : std::nullopt);
}

void run_registers(mon_parser &in)
{
    // Has to come before the first token is read: in this state "A" is a register, among ordinary
    // arguments it would be a number.
    in.enter(scanner_state::registers);
    if (in.at_end_of_line()) {
        mon_6502_registers_print(memspace::current);
        return;
    }
    do {
        const auto id = static_cast<monitor_register>(in.expect(token_kind::cpu_register).value);
        in.expect("=");
        // Takes effect at once: in "A=1,X=" the first register is already set when the second
        // value turns out to be missing.
        if (const int value = in.number(); in.ok())
            mon_6502_register_set(memspace::current, id, static_cast<unsigned>(value));
    } while (in.accept(","));
    if (!in.at_end_of_line())
        in.fail();
}

void run_mem(mon_parser &in)
{
    const auto radix = optional_radix(in);
    // A comma behind the radix letter makes an address mandatory: "h," needs one, while "h" alone
    // is complete. The letter holds for this display only and leaves default_radix alone.
    const monitor_range range = radix && in.accept(",") ? in.address_or_range() : in.optional_range();
    if (in.finish())
        mon_memory_display(radix.value_or(default_radix), range);
}

void run_write_bytes(mon_parser &in)
{
    const monitor_address address = in.address();
    const mon_data_list list = in.data_list();
    if (in.finish())
        mon_fill({address}, list);
}

void run_break(mon_parser &in)
{
    if (listed_checkpoints(in))
        return;
    const monitor_range range = in.address_or_range();
    const auto condition = in.at_end() ? std::nullopt : std::optional{in.condition()};
    if (!in.finish())
        return;
    // The condition can only be attached once the checkpoint has a number. It was read before
    // finish() so that a bad condition prevents the checkpoint as well.
    const int number = mon_checkpoint_add(checkpoint_kind::breakpoint, range);
    if (condition)
        mon_checkpoint_set_condition(number, *condition);
}

void run_until(mon_parser &in)
{
    // A bare command lists the checkpoints and stays in the monitor, as the second half of the
    // test is then skipped. Leaving is requested only if the new checkpoint was accepted.
    if (!listed_checkpoints(in) && added_checkpoint(in, checkpoint_kind::until))
        mon_request_leave();
}

void run_trace(mon_parser &in)
{
    if (!listed_checkpoints(in))
        added_checkpoint(in, checkpoint_kind::trace);
}

void run_watch(mon_parser &in)
{
    if (listed_checkpoints(in))
        return;
    checkpoint_kind kind = checkpoint_kind::watch_both;
    if (in.accept("load"))
        kind = checkpoint_kind::watch_load;
    else if (in.accept("store"))
        kind = checkpoint_kind::watch_store;
    added_checkpoint(in.comma(), kind);
}

void run_delete(mon_parser &in)
{
    if (in.at_end())
        run_with<mon_checkpoint_delete_all>(in);
    else if (in.at_checkpoint_number())
        run_with<mon_checkpoint_delete, &mon_parser::checkpoint_number>(in);
    else
        in.fail();
}

void run_set_command(mon_parser &in)
{
    const int number = in.checkpoint_number();
    if (in.comma().peek().kind != token_kind::text)
        in.fail(parse_error::string_expected);
    const std::string command = in.text();
    if (in.finish())
        mon_checkpoint_set_command(number, command);
}

void run_device(mon_parser &in)
{
    // The value is a memspace that also indexes memspace_names, so that table has to keep the
    // order of the enumeration. It is used only after finish() has agreed.
    const int space = in.expect(token_kind::prefix).value;
    if (!in.finish())
        return;
    mon_out("Setting default device to `%s'\n", memspace_names[space]);
    mon_set_default_memspace(static_cast<memspace>(space));
}

void run_radix(mon_parser &in)
{
    const auto radix = optional_radix(in);
    if (!in.finish())
        return;
    if (radix)
        default_radix = *radix;
    else
        mon_out("Default radix is %s\n", radix_name(default_radix));
}

void run_sidefx(mon_parser &in)
{
    std::optional<bool> wanted;
    if (in.accept("on"))
        wanted = true;
    else if (in.accept("off"))
        wanted = false;
    else if (in.accept("toggle"))
        wanted = !side_effects;
    // `wanted` is still empty if no word was given, which tells the query from "off".
    if (!in.finish())
        return;
    if (wanted)
        side_effects = *wanted;
    else
        mon_out("I/O side effects are %s\n", side_effects ? "enabled" : "disabled");
}

void run_exit(mon_parser &in)
{
    run_with<mon_request_leave>(in);
    // The request takes effect only when the whole line has run, so the commands behind this one
    // are skipped here; otherwise they would still be carried out.
    in.skip_rest_of_line();
}

void run_quit(mon_parser &in)
{
    run_with<mon_request_quit>(in);
    in.skip_rest_of_line();
}

void run_print(mon_parser &in)
{
    // The result is shown as a signed decimal number, whatever the default radix.
    if (const int value = in.expression(); in.finish())
        mon_out("\t%d\n", value);
}

// run_memmap_command calls this only after its arguments have been read, so bad arguments are
// dealt with before this answer is given.
void mon_memmap_disabled()
{
    mon_out("Disabled. configure with --enable-memmap and recompile.\n");
}
