// The configuration file: one section per machine, one "name=value" line per setting.
#include "core/resources.h"

#include "arch/os2/system/archdep.h"
#include "core/file_writer.h"
#include "core/heap.h"
#include "core/util.h"
#include "host/filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

std::string config_file_name;

namespace
{

enum save_error {
    cannot_read_old_file = -3,
    cannot_write = -4,
    write_protected = -6,
    cannot_make_backup = -7,
};

std::string chosen_file(const std::string &name)
{
    if (!name.empty())
        return name;
    return config_file_name.empty() ? archdep_default_settings_file_name() : config_file_name;
}

std::string section_header()
{
    return '[' + resources_machine_name() + ']';
}

bool begins_section(const std::string &line)
{
    return line.starts_with('[');
}

// A value that opens a quote must close it; nothing inside is unescaped.
std::optional<std::string> unquoted(const std::string &value)
{
    if (!value.starts_with('"'))
        return value;
    if (value.size() < 2 || !value.ends_with('"'))
        return std::nullopt;
    return value.substr(1, value.size() - 2);
}

// Some editors put one before the text.
constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

// A whole line, however long, so that a long value stays one line and lines keep their numbers. A line of blanks, tabs
// among them, is empty.
std::optional<std::string> read_line(FILE *file)
{
    std::optional<std::string> line = util_read_line(file, util_max_file_size);
    if (line && line->find_first_not_of(" \t\v\f\r") == std::string::npos)
        line->clear();
    return line;
}

std::string without_byte_order_mark(const std::string &first_line)
{
    return first_line.starts_with(byte_order_mark) ? std::string(util_trim(first_line.substr(byte_order_mark.size())))
                                                   : first_line;
}

// The lines of a file as reading strips them, and whether it began with a byte order mark.
struct old_file {
    std::vector<std::string> lines;
    bool marked = false;
};

old_file lines_of(std::string_view text)
{
    old_file old;
    old.marked = text.starts_with(byte_order_mark);
    if (old.marked)
        text.remove_prefix(byte_order_mark.size());
    for (std::string line : util_split(text, '\n')) {
        line.erase(line.find_last_not_of("\r\n") + 1);
        old.lines.emplace_back(util_trim(line));
    }
    // The line end of the last line begins no new one.
    if (text.empty() || text.ends_with('\n'))
        old.lines.pop_back();
    return old;
}

bool exists(const std::string &name)
{
    return host_fs_check_access(name, host_access_exists) == 0;
}

// Each file that this run has saved, as the save left it: a write within the same tick of the clock may keep its
// version, but not its content too.
struct saved_file {
    host_file_version version;
    byte_vector content;
};
std::map<std::string, saved_file> saved_by_this_run;

// The backup keeps what the file held before this run first saved it. A later save into the file as this run left it
// would otherwise put the run's own settings there, and a file that was not used for a bad line would be lost at the
// second save.
bool backup_is_kept(const std::string &name, const std::string &backup)
{
    const auto saved = saved_by_this_run.find(name);
    return saved != saved_by_this_run.end() && host_fs_version(name) == saved->second.version &&
           util_read_file(name) == saved->second.content && exists(backup);
}

// The backup takes the old content through a draft of its own, so that the file and its backup are never both short,
// and the file's permissions and group, so that it shows the settings to nobody whom the file keeps them from.
int make_backup(const std::string &name, const std::string &backup, byte_view old_content)
{
    const bool kept = backup_is_kept(name, backup);
    for (const std::string &file : {name, backup}) {
        if (exists(file) && host_fs_check_access(file, host_access_write) < 0 && !(kept && file == backup))
            return write_protected;
    }
    if (kept)
        return 0;
    return save_file(backup, old_content, name) < 0 ? cannot_make_backup : 0;
}

// The machine's section takes the place of its old lines; all other lines keep theirs.
int write_file(const std::string &name, const old_file &old)
{
    file_writer file;
    if (file.open(name, "w") < 0)
        return -1;
    if (old.marked)
        file.text(byte_order_mark);

    const std::vector<std::string> &old_lines = old.lines;
    const auto section = std::ranges::find(old_lines, section_header());
    const auto rest = section == old_lines.end() ? section : std::find_if(section + 1, old_lines.end(), begins_section);
    const auto copy_line = [&](const std::string &line) { file.text(line + '\n'); };

    std::for_each(old_lines.begin(), section, copy_line);
    copy_line(section_header());
    for (const std::string &resource_name : resources_names()) {
        if (resources_write_item_to_file(file, resource_name) < 0)
            return -1;
    }
    copy_line("");
    std::for_each(rest, old_lines.end(), copy_line);
    return file.close();
}

} // namespace

resource_item resources_read_item_from_file(FILE *file)
{
    resources_forget_refusal();
    const std::optional<std::string> line = read_line(file);
    if (!line || begins_section(*line))
        return resource_item::section_end;
    if (line->empty())
        return resource_item::applied;

    const size_t equals = line->find('=');
    if (equals == std::string::npos)
        return resource_item::invalid;
    const std::string name = line->substr(0, equals);
    if (resources_get_type(name) == resource_type::unknown) {
        log_error(log_default, "Unknown resource `%s'.", name.c_str());
        return resource_item::unknown_name;
    }
    const std::optional<std::string> value = unquoted(line->substr(equals + 1));
    if (!value)
        return resource_item::invalid;
    if (resources_set_value_from_text(name, *value) < 0) {
        log_error(log_default, "Cannot assign value to resource `%s'.", name.c_str());
        if (!resources_refusal().empty())
            log_error(log_default, "%s", resources_refusal().c_str());
        return resource_item::invalid;
    }
    return resource_item::applied;
}

int resources_write_item_to_file(file_writer &file, std::string_view name)
{
    const std::optional<std::string> line = resources_format_item(name, "\n");
    if (!line)
        return -1;
    file.text(*line);
    return file.ok() ? 0 : -1;
}

int resources_load(const std::string &file_name, resources_bad_lines *bad_lines)
{
    const std::string name = chosen_file(file_name);
    resources_bad_lines found{.file_name = name};
    const host_file file = host_file_open(name, "r");
    if (!file) {
        // A file that is not there yet is the start of a new one; one that is there but cannot be read is not.
        if (errno != ENOENT) {
            found.unusable = heap_format_string("%s: Cannot read the file: %s.", heap_shown_text(name).c_str(),
                                                std::strerror(errno));
            if (!bad_lines)
                log_error(log_default, "%s", found.unusable.c_str());
        }
        if (bad_lines)
            *bad_lines = found;
        return resources_cannot_open;
    }
    log_message_default("Reading configuration file `%s'.", name.c_str());

    int line_number = 0;
    bool has_text = false;
    bool has_zero_byte = false;
    for (std::optional<std::string> line; line != section_header(); line_number++) {
        line = read_line(file.get());
        if (!line) {
            // A file with nothing in it has nothing to ignore.
            if (has_text) {
                found.unusable = heap_format_string(has_zero_byte ? "%s: Not a text file." : "%s: No %s section.",
                                                    heap_shown_text(name).c_str(), section_header().c_str());
                if (!bad_lines)
                    log_error(log_default, "%s", found.unusable.c_str());
            }
            if (bad_lines)
                *bad_lines = found;
            return resources_no_section;
        }
        if (line_number == 0)
            line = without_byte_order_mark(*line);
        has_text |= !line->empty();
        has_zero_byte |= line->find('\0') != std::string::npos;
    }

    for (;;) {
        line_number++;
        switch (resources_read_item_from_file(file.get())) {
        case resource_item::section_end:
            if (bad_lines)
                *bad_lines = found;
            return found.numbers.empty() ? 0 : resources_bad_line;
        case resource_item::applied: break;
        case resource_item::unknown_name:
            log_warning(log_default, "%s: Unknown resource specification at line %d.", heap_shown_text(name).c_str(),
                        line_number);
            break;
        case resource_item::invalid:
            // A caller that takes the bad lines says them itself, with what follows from them.
            if (!bad_lines)
                log_error(log_default, "%s", resources_describe_bad_line(name, line_number).c_str());
            found.numbers.push_back(line_number);
            found.reasons.push_back(resources_refusal());
            found.kept.push_back(resources_refused_value_kept());
            break;
        }
    }
}

resources_load_outcome resources_load_and_tell(const std::string &file_name)
{
    resources_bad_lines bad_lines;
    resources_load_outcome outcome{.result = resources_load(file_name, &bad_lines)};
    outcome.file_name = bad_lines.file_name;
    for (size_t bad = 0; bad < bad_lines.numbers.size(); bad++) {
        outcome.complaints.push_back(resources_describe_bad_line(bad_lines.file_name, bad_lines.numbers[bad]));
        if (!bad_lines.reasons[bad].empty())
            outcome.complaints.push_back(bad_lines.reasons[bad]);
    }
    if (!bad_lines.unusable.empty())
        outcome.complaints.push_back(bad_lines.unusable);
    // A line whose setter kept its value, and only could not use the file that it names, leaves the file whole.
    if (outcome.result == resources_bad_line && std::ranges::all_of(bad_lines.kept, [](bool kept) { return kept; })) {
        outcome.result = 0;
        outcome.complaints.push_back(
            "The values of these lines were kept all the same, and the rest of the file was used.");
    }
    return outcome;
}

std::string resources_describe_bad_line(const std::string &file_name, int line_number)
{
    // The name leads the line, out of quotes, and is shown as any name is.
    return heap_format_string("%s: Invalid resource specification at line %d.", heap_shown_text(file_name).c_str(),
                              line_number);
}

int resources_save(const std::string &file_name, std::string *why)
{
    // The backup goes beside the file that a link names.
    const std::optional<std::string> target = host_fs_write_target(chosen_file(file_name));
    if (!target) {
        if (why)
            *why = heap_format_string("`%s': %s.", chosen_file(file_name).c_str(), std::strerror(errno));
        return cannot_write;
    }
    const std::string &name = *target;
    const std::string backup = archdep_backup_file_name(name);
    const bool had_file = exists(name);
    const auto failed = [why](int error, const std::string &file) {
        if (why)
            *why = heap_format_string("`%s': %s.", file.c_str(), std::strerror(errno));
        return error;
    };

    const std::optional<byte_vector> old_content = had_file ? util_read_file(name) : byte_vector{};
    if (!old_content)
        return failed(cannot_read_old_file, name);
    if (const int error = had_file ? make_backup(name, backup, *old_content) : 0)
        return failed(error,
                      error == write_protected && host_fs_check_access(name, host_access_write) < 0 ? name : backup);

    // Until the new file is whole, the old one keeps its place.
    log_message_default("Writing configuration file `%s'.", name.c_str());
    const old_file old = lines_of(text_of(*old_content));
    const int written =
        util_write_through_draft(name, [&](const std::string &draft) { return write_file(draft, old); });
    if (written < 0)
        return failed(cannot_write, name);
    const std::optional<host_file_version> version = host_fs_version(name);
    std::optional<byte_vector> content = util_read_file(name);
    if (version && content)
        saved_by_this_run[name] = {*version, std::move(*content)};
    return 0;
}
