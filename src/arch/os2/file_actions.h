// What the file dialog can do with a file: the actions it offers, their filters, and how each is carried out.
#pragma once

#include "core/types.h"

#include <functional>
#include <optional>

enum class file_dialog_mode { open, save };

// The types of action, in the order of each mode's table.
enum file_open_type {
    open_disk,
    open_tape,
    open_fliplist,
    open_and_attach_fliplist,
    open_snapshot,
    open_palette,
    open_keymap,
    open_rom,
    open_rom_set,
    open_configuration,
    open_cartridge,
};
enum file_save_type { save_configuration, save_snapshot, save_screenshot, save_fliplist, save_rom_set, save_expert };

// Indices into a mode's table and into that type's kinds.
struct file_action {
    int type = 0;
    int kind = 0;
};

struct file_filter {
    const char *name;
    const char *patterns; // separated by blanks; empty for all files
};

struct file_action_kind {
    const char *name;
    std::vector<file_filter> filters;
    std::function<int(const std::string &path)> perform;
    const char *extension = ""; // that a saved file gets, without the dot
};

struct file_action_type {
    const char *name;
    std::vector<file_action_kind> kinds;
};

const std::vector<file_action_type> &file_action_types(file_dialog_mode mode);
const file_action_kind &file_action_kind_of(file_dialog_mode mode, file_action action);

// The kind's own, and then the one for all files.
std::vector<file_filter> file_action_filters(const file_action_kind &kind);
std::string file_filter_label(const file_filter &filter);

std::string file_action_failure_text(file_dialog_mode mode, file_action action);
// Names the file when it is given: the dialog shows its own choice beside the box.
std::string file_action_autostart_failure_text(const std::string &path = {});

// The file that a save action writes when the user enters this path.
std::string file_action_save_path(const std::string &path, file_action action);

// The rest is for the emulation thread. Results are negative on failure.
[[nodiscard]] int dlg_fileio_load_action(const std::string &path, file_action action);
[[nodiscard]] int dlg_fileio_save_action(const std::string &path, file_action action);

// Loads a settings file, an empty name standing for the default one. What was wrong with it is told in one box: after
// `failure' when the file was not used, or else with the lines whose values were kept all the same.
[[nodiscard]] int file_action_load_settings(const std::string &path, const std::string &failure);

// Autostarts a file that the user names, who hears which file failed and why.
[[nodiscard]] int file_action_autostart(const std::string &path, const std::string &program_name = {},
                                        unsigned program_number = 0, bool load_only = false);

// Autostarts the file; the SID player plays it.
[[nodiscard]] int drag_drop_start(const std::string &path);

// A disk image's directory as lines of screen codes; none when the file is no such image.
std::vector<byte_vector> file_preview_lines(const std::string &path);
