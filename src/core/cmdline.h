// Command-line options. Modules register rows; the parser matches an argument by unique prefix.
#pragma once

#include "core/translate.h"
#include "core/types.h"

#include <functional>
#include <initializer_list>

// A text of the option list, given by its id or as it stands.
struct option_text {
    option_text() = default;
    option_text(text_id id);
    option_text(const char *literal) : text(literal) {}
    option_text(std::string composed) : text(std::move(composed)) {}

    std::string text;
};

// Receives the option's argument (empty when it takes none); a negative result refuses it.
using option_handler = std::function<int(const std::string &argument)>;

struct cmdline_option {
    std::string name;      // as typed: "-warp" and "+warp" are two rows
    std::string parameter; // what the option list calls the argument; empty when the option takes none
    std::string description;
    option_handler handler;
    std::string setting;       // the setting that the argument becomes, for option_value
    bool names_file = false;   // the argument is the name of a file that the handler reads
    bool names_folder = false; // the argument is the name of a folder whose files are used
};

// An option without an argument that gives a setting a fixed value.
cmdline_option option_set(std::string name, std::string resource, int value, option_text description);
cmdline_option option_set(std::string name, std::string resource, std::string value, option_text description);

// An option whose argument becomes the value of a setting.
cmdline_option option_value(std::string name, std::string resource, option_text parameter, option_text description);

// An option that calls a handler. It takes an argument when it has a parameter text; pass {} for none.
cmdline_option option_call(std::string name, option_handler handler, option_text parameter, option_text description);

// The same for an argument that names a file, which the handler reads; one that cannot be used is refused with its name
// and the reason, or reported so where the handler only takes the name for later.
cmdline_option option_file(std::string name, option_handler handler, option_text parameter, option_text description);

// The same for an argument that names a folder; one that cannot be read is reported with its name and the reason.
cmdline_option option_folder(std::string name, option_handler handler, option_text parameter, option_text description);

void cmdline_init();
[[nodiscard]] int cmdline_register_options(std::initializer_list<cmdline_option> table);

// Carries out the options and leaves the other arguments in the list, which does not hold the program's name; "--"
// ends the options. On a bad option it stops, and says why in the complaint, for the caller to show with what it has
// to add.
[[nodiscard]] int cmdline_parse(std::vector<std::string> &arguments, std::string &complaint);
// Whether cmdline_parse is carrying out an option, whose refusal ends the start.
bool cmdline_parsing();

// Finds the options as cmdline_parse does, without carrying them out, for what must be known before it runs: hands
// each to `seen` with its argument, empty when it takes none, and stops where the parser stops at a bad option.
using option_sighting = std::function<void(const cmdline_option &option, const std::string &argument)>;
void cmdline_look_ahead(std::span<const std::string> arguments, const option_sighting &seen);

void cmdline_show_help();

// The options whose argument names a file: those of option_file, and those of option_value whose setting names one.
std::vector<std::string> cmdline_file_options();
// The same for the options whose argument names a folder.
std::vector<std::string> cmdline_folder_options();
