// The commands that copy, delete and rename files, and move them between a disk and the host.
#include "core/cbm_file.h"
#include "core/heap.h"
#include "core/util.h"
#include "media/vdrive/dir.h"
#include "tool/commands.h"
#include "tool/terminal.h"
#include "tool/transfer.h"

#include <cerrno>
#include <cstring>
#include <set>

namespace
{

// Counted from the start of the container. `save_p00` writes this byte and `load_from_host` reads
// it back, so both must use the same offset.
constexpr std::size_t p00_record_length_offset = 25;

// A command that works through several files goes on after some failures, and ends with the first.
void keep_first_failure(tool_result &kept, tool_result result)
{
    // With results ok, bad_name, ok, write_failed in turn, bad_name is kept: a later success does
    // not clear it and a later failure does not replace it.
    if (kept == tool_result::ok)
        kept = result;
}

// Gives the file the name that the user typed, if any, and the type that goes with it.
bool apply_destination(const std::string &ascii, vdrive_file &file)
{
    // Without a typed name the file keeps its own name, type and record length.
    if (ascii.empty())
        return true;
    const auto command = tool_parse_file_name(ascii);
    // Nothing in `file` has been changed yet when this refuses.
    if (!command || command->name.empty())
        return false;
    file.name = command->name;
    // A parsed type of `del` leaves the file's own type alone, and a record length of 0 below does
    // the same. A relative file with records of 80 bytes so keeps them when only a new name is
    // typed.
    if (command->file_type != cbm_file_type::del)
        file.type = command->file_type;
    if (command->record_length != 0)
        file.record_length = command->record_length;
    return true;
}

bool load_from_disk(tool_unit &unit, const dir_entry &entry, vdrive_file &file)
{
    // `tool_report` gets the drive's code before it is reduced to a bool, and callers add a
    // message of their own that names the file.
    return tool_report(unit, vdrive_file_load(unit.drive, entry, file)) == tool_result::ok;
}

// The container's own name is derived from the Commodore name.
int save_p00(const std::string &directory, const std::string &name, const vdrive_file &file)
{
    auto container = cbm_file_create(name, directory, cbm_format_p00, file.type);
    if (!container)
        return -1;
    // Only relative files have a record length, so the byte is 0 for the other types.
    const auto record_length = static_cast<uint8_t>(file.type == cbm_file_type::rel ? file.record_length : 0);
    const bool written =
        util_write_at(container->file.stream.get(), p00_record_length_offset, {&record_length, 1}) == 0 &&
        cbm_file_write(container->file, file.data) == file.data.size();
    // The close is part of the result, since buffered data may reach the host only then and a full
    // disk may show up no earlier.
    return written && cbm_file_close(*container) == 0 ? 0 : -1;
}

// A raw file becomes a PRG.
std::optional<vdrive_file> load_from_host(const std::string &path)
{
    const auto source =
        cbm_file_open_host(path, cbm_format_p00 | cbm_format_raw, cbm_file_access::read, cbm_file_type::prg);
    auto data = source ? util_read_stream(source->stream.get()) : std::nullopt;
    uint8_t record_length = 0;
    // `data` is empty when the file could not be opened, so testing it first keeps `source` from
    // being dereferenced when it is null. A raw file has no header to read, and its record length
    // stays 0.
    if (!data || (source->format == cbm_format_p00 &&
                  util_read_at(source->stream.get(), p00_record_length_offset, {&record_length, 1}) < 0))
        return std::nullopt;
    return vdrive_file{source->name, source->type, record_length, std::move(*data)};
}

bool is_extracted(const dir_entry &entry)
{
    const cbm_file_type type = dir_entry_get_type(entry);
    // Files that were never closed are passed over. The range test relies on the order of the
    // enumerators: a type placed before `seq` or after `usr` is not extracted.
    return (entry[dir_entry_type] & dir_type_closed) && type >= cbm_file_type::seq && type <= cbm_file_type::usr;
}

// `created` has the host names that this run has used: two files on a disk may have the same.
tool_result extract_file(tool_unit &unit, const dir_entry &entry, std::set<std::string> &created)
{
    // This form of the name is for messages only; the file on the host is named by
    // `tool_host_name`.
    const std::string name = tool_to_ascii(dir_name_without_padding(dir_entry_get_name(entry)));
    tool_print("%s\n", heap_shown_text(name).c_str());
    vdrive_file file;
    if (!load_from_disk(unit, entry, file)) {
        tool_print_error("Cannot open `%s' on unit %d.\n", name.c_str(), unit.number);
        return tool_result::read_failed;
    }

    const std::string host_name = tool_host_name(entry);
    // `insert` reports false when the name is already in the set. If two entries both give `game`,
    // the first is saved and the second is refused, so it cannot overwrite the first. An empty
    // name stays out of the set and is left to `tool_save_host_file`.
    const bool is_twin = !host_name.empty() && !created.insert(host_name).second;
    if (is_twin || tool_save_host_file(host_name, file.data) < 0) {
        // No system call has failed for a twin, so `errno` would say nothing about it and EEXIST
        // is given instead.
        tool_print_error("Cannot create file `%s': %s.\n", name.c_str(), std::strerror(is_twin ? EEXIST : errno));
        return tool_result::cannot_write_file;
    }
    return tool_result::ok;
}

} // namespace

tool_result cmd_copy(tool_words words)
{
    // For `copy a b c` there are four words, and the two from index 1 are the sources. The table's
    // minimum of two arguments keeps the count at one or more.
    const tool_words sources = words.subspan(1, words.size() - 2);
    const tool_file_argument destination = tool_parse_unit_prefix(words.back());
    // A name typed as destination would be given to each source in turn, so it is accepted for a
    // single source only.
    if (sources.size() > 1 && !destination.name.empty()) {
        tool_print_error("The destination must be a drive if multiple sources are specified.\n");
        return tool_result::bad_device;
    }
    if (!tool_check_file_name(destination))
        return tool_result::bad_name;
    // Checked once, before any source is loaded, because all the copies go to this one unit.
    if (const tool_result ready = tool_check_changeable(&destination.unit); ready != tool_result::ok)
        return ready;

    tool_result result = tool_result::ok;
    for (const std::string &word : sources) {
        const tool_file_argument source = tool_parse_unit_prefix(word);
        // A missing image ends the command at once, while a bad name below only skips its word.
        // Copies already made stay on the destination.
        if (!source.unit.image)
            return tool_result::not_ready;
        if (!tool_check_file_name(source, ": ignored.")) {
            keep_first_failure(result, tool_result::bad_name);
            continue;
        }

        vdrive_file file;
        const std::optional<dir_slot> found = tool_find_file(source);
        if (!found) {
            tool_print_error("Cannot read `%s': there is no such file on unit %d.\n", source.name.c_str(),
                             source.unit.number);
            return tool_result::reported;
        }
        if (!load_from_disk(source.unit, found->entry, file)) {
            tool_print_error("Cannot read `%s'.\n", source.name.c_str());
            return tool_result::read_failed;
        }
        // The typed name has to be applied first, since the check is for the name that the copy
        // will have.
        if (!apply_destination(destination.name, file) || !tool_can_create(destination.unit, file.name)) {
            // The typed destination is named if there is one. With several sources there is none,
            // so the message tells which source failed.
            tool_print_error("Cannot write `%s'.\n", (destination.name.empty() ? source : destination).name.c_str());
            return tool_result::reported;
        }
        tool_print("Copying `%s'...\n", source.name.c_str());
        // A failed store is remembered, but the remaining sources are still tried.
        keep_first_failure(result, tool_store_file(destination.unit, file, "No space on image ?\n"));
    }
    return result;
}

tool_result cmd_delete(tool_words words)
{
    if (!tool_current_unit().image)
        return tool_result::not_ready;

    tool_result result = tool_result::ok;
    for (const std::string &word : words.subspan(1)) {
        const tool_file_argument file = tool_parse_unit_prefix(word);
        if (!tool_check_file_name(file, ": ignored.")) {
            keep_first_failure(result, tool_result::bad_name);
            continue;
        }
        // Repeated for each word, since each may name a unit of its own. A refusal ends the
        // command, with earlier deletions already done.
        if (const tool_result ready = tool_check_changeable(&file.unit); ready != tool_result::ok)
            return ready;
        tool_print("Deleting `%s' on unit %d.\n", file.name.c_str(), file.unit.number);
        // The drive's own scratch command does the work, so pattern characters in the name are
        // interpreted by the drive.
        const int code = tool_run_dos_command(file.unit, "s:" + file.name);
        tool_print("ERRORCODE %i\n", code);
        keep_first_failure(result, tool_report(file.unit, code));
    }
    return result;
}

tool_result cmd_rename(tool_words words)
{
    const tool_file_argument from = tool_parse_unit_prefix(words[1]);
    const tool_file_argument to = tool_parse_unit_prefix(words[2]);
    // Compares addresses: both arguments refer to the tool's unit objects, so one unit reached
    // through two words is one object.
    if (&from.unit != &to.unit) {
        tool_print_error("Source and destination must be on the same unit.\n");
        return tool_result::bad_device;
    }
    if (const tool_result ready = tool_check_changeable(&from.unit); ready != tool_result::ok)
        return ready;
    if (!tool_check_file_name(from) || !tool_check_file_name(to))
        return tool_result::bad_name;
    tool_print("Renaming `%s' to `%s'\n", from.name.c_str(), to.name.c_str());
    // The DOS command takes the new name first: `rename a b` sends `r:b=a`.
    return tool_report(from.unit, tool_run_dos_command(from.unit, "r:" + to.name + "=" + from.name));
}

tool_result cmd_read(tool_words words)
{
    const tool_file_argument source = tool_parse_unit_prefix(words[1]);
    dir_slot slot;
    // `slot` may be used only after this has succeeded.
    if (const tool_result result = tool_find_source(source, slot); result != tool_result::ok)
        return result;
    vdrive_file file;
    if (!load_from_disk(source.unit, slot.entry, file)) {
        tool_print_error("Cannot read `%s' on unit %d.\n", source.name.c_str(), source.unit.number);
        return tool_result::read_failed;
    }

    tool_print("Reading file `%s' from unit %d.\n", source.name.c_str(), source.unit.number);
    const bool is_named = words.size() > 2;
    // A typed name is used as it stands, and only without one is a host name derived from the
    // directory entry.
    const std::string destination = is_named ? words[2] : tool_host_name(slot.entry);
    int result;
    // Only a typed `-` means standard output. A disk file whose derived host name happens to be
    // `-` is still saved as a file.
    if (is_named && destination == "-") {
        // `fwrite` returns 0 for a size of zero, which would look like a failure, so an empty file
        // skips the call.
        const bool written = file.data.empty() || std::fwrite(file.data.data(), file.data.size(), 1, stdout) == 1;
        // Flushing here brings out a write error while it can still be reported; `fflush` returns
        // 0 on success, as the save functions do.
        result = written ? std::fflush(stdout) : -1;
    } else if (!source.unit.saves_p00) {
        result = tool_save_host_file(destination, file.data);
    } else if (is_named) {
        // The directory part stays a host path, but the last part becomes the Commodore name,
        // which `save_p00` expects in PETSCII.
        const split_path path = util_split_path(destination);
        result = save_p00(path.directory, tool_to_petscii(path.name), file);
    } else {
        // The name on the disk is already PETSCII and needs no conversion, only its padding
        // removed.
        result = save_p00("", std::string(dir_name_without_padding(file.name)), file);
    }
    return result == 0 ? tool_result::ok : tool_output_failed(destination);
}

tool_result cmd_write(tool_words words)
{
    const std::string &source = words[1];
    // An absent destination becomes an empty word, and `apply_destination` then leaves the name
    // that came with the host file.
    const tool_file_argument destination = tool_parse_unit_prefix(words.size() > 2 ? words[2] : "");
    tool_unit &unit = destination.unit;
    // The unit and the typed name are checked before the host file is opened, so a refusal costs
    // no reading.
    if (const tool_result ready = tool_check_changeable(&unit); ready != tool_result::ok)
        return ready;
    if (!tool_check_file_name(destination))
        return tool_result::bad_name;
    auto file = load_from_host(source);
    if (!file) {
        tool_print_error("Cannot read file `%s': %s.\n", source.c_str(), std::strerror(errno));
        return tool_result::cannot_read_file;
    }

    if (!apply_destination(destination.name, *file))
        return tool_result::bad_name;
    // Cut to the length of a name in the directory, so that the messages show what fits there.
    // `substr` accepts shorter names, and `file->name` itself is not cut.
    const std::string name = tool_to_ascii(file->name.substr(0, sizeof(cbm_padded_name)));
    if (!tool_can_create(unit, file->name)) {
        tool_print_error("Cannot open `%s' for writing on image.\n", name.c_str());
        return tool_result::write_failed;
    }
    if (name == source)
        tool_print("Writing file `%s' to unit %d.\n", source.c_str(), unit.number);
    else
        tool_print("Writing file `%s' as `%s' to unit %d.\n", source.c_str(), name.c_str(), unit.number);
    return tool_store_file(unit, *file, "No space on image?\n");
}

tool_result cmd_extract(tool_words words)
{
    // The first unit is the fallback here, whichever unit is current.
    tool_unit *const unit = tool_unit_argument(words, 1, *tool_get_unit(tool_first_unit));
    // The pointer is dereferenced only after this check has passed.
    tool_result result = tool_check_drive(unit);
    if (result != tool_result::ok)
        return result;

    // The whole directory is read before the first file is extracted.
    const vdrive_directory directory = vdrive_dir_read(unit->drive);
    // Starts empty on each run, so it tells twins on this disk apart but knows nothing of files
    // that were on the host before.
    std::set<std::string> created;
    for (const dir_slot &slot : directory.slots) {
        if (is_extracted(slot.entry))
            keep_first_failure(result, extract_file(*unit, slot.entry, created));
    }
    // A directory that could not be followed to its end may have hidden further files, so this
    // error takes precedence over any failure kept from the files that were found.
    return directory.chain.error != dos_ok ? tool_result::read_failed : result;
}

tool_result cmd_p00save(tool_words words)
{
    const auto enable = tool_parse_number(words[1]);
    tool_unit *const unit = tool_unit_argument(words, 2, *tool_get_unit(tool_first_unit));
    // The number is judged before the unit, so with both wrong the result is `bad_value`.
    if (!enable)
        return tool_result::bad_value;
    if (!unit)
        return tool_result::bad_device;
    // Any number but 0 switches it on. The setting belongs to the unit, needs no attached image,
    // and is consulted by `cmd_read`; `cmd_extract` does not look at it.
    unit->saves_p00 = *enable != 0;
    return tool_result::ok;
}
