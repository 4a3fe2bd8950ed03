// The configuration file: one section per machine, one "name=value" line per setting.
#include "core/resources.h"

#include "arch/os2/system/archdep.h"
#include "core/file_writer.h"
#include "core/heap.h"
#include "core/util.h"
#include "host/filesystem.h"

#include <algorithm>

std::string config_file_name;

namespace
{

enum save_error {
    cannot_read_old_file = -3,
    cannot_write = -4,
    cannot_remove_backup = -5,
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

std::string unquoted(const std::string &value)
{
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    return quoted ? value.substr(1, value.size() - 2) : value;
}

std::optional<std::vector<std::string>> read_lines(const std::string &name)
{
    const host_file file = host_file_open(name, "r");
    if (!file)
        return std::nullopt;
    std::vector<std::string> lines;
    while (std::optional<std::string> line = util_read_line(file.get(), util_max_file_size))
        lines.push_back(std::move(*line));
    if (std::ferror(file.get()))
        return std::nullopt;
    return lines;
}

bool exists(const std::string &name)
{
    return host_fs_check_access(name, host_access_exists) == 0;
}

int move_to_backup(const std::string &name, const std::string &backup)
{
    for (const std::string &file : {name, backup}) {
        if (exists(file) && host_fs_check_access(file, host_access_write) < 0)
            return write_protected;
    }
    if (exists(backup) && host_fs_remove(backup) < 0)
        return cannot_remove_backup;
    return host_fs_rename(name, backup) < 0 ? cannot_make_backup : 0;
}

// The machine's section takes the place of its old lines; all other lines keep theirs.
int write_file(const std::string &name, const std::vector<std::string> &old_lines)
{
    file_writer file;
    if (file.open(name, "w") < 0)
        return -1;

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
    const std::optional<std::string> line = util_read_line(file);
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
    if (resources_set_value_from_text(name, unquoted(line->substr(equals + 1))) < 0) {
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
    resources_bad_lines found{name, {}, {}};
    const host_file file = host_file_open(name, "r");
    if (!file)
        return resources_cannot_open;
    log_message_default("Reading configuration file `%s'.", name.c_str());

    int line_number = 0;
    for (std::optional<std::string> line; line != section_header(); line_number++) {
        line = util_read_line(file.get());
        if (!line)
            return resources_no_section;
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
            log_warning(log_default, "%s: Unknown resource specification at line %d.", name.c_str(), line_number);
            break;
        case resource_item::invalid:
            log_error(log_default, "%s", resources_describe_bad_line(name, line_number).c_str());
            found.numbers.push_back(line_number);
            found.reasons.push_back(resources_refusal());
            break;
        }
    }
}

std::string resources_describe_bad_line(const std::string &file_name, int line_number)
{
    return heap_format_string("%s: Invalid resource specification at line %d.", file_name.c_str(), line_number);
}

int resources_save(const std::string &file_name)
{
    const std::string name = host_fs_resolve(chosen_file(file_name));
    const std::string backup = archdep_backup_file_name(name);
    const bool had_file = exists(name);

    const std::optional<std::vector<std::string>> old_lines = had_file ? read_lines(name) : std::vector<std::string>{};
    if (!old_lines)
        return cannot_read_old_file;
    if (const int error = had_file ? move_to_backup(name, backup) : 0)
        return error;

    log_message_default("Writing configuration file `%s'.", name.c_str());
    if (write_file(name, *old_lines) == 0)
        return 0;
    if (had_file && host_fs_rename(backup, name) < 0)
        log_error(log_default, "The old configuration is kept in `%s'.", backup.c_str());
    return cannot_write;
}
