// Command files: recording what is typed, and playing files back.
#pragma once

#include <string>

enum class command_file {
    commands,
    labels, // may have come with someone else's program, and so is trusted with less
};

void mon_record_start(const std::string &file_name);
void mon_record_stop();
// A recording still running when the program ends is kept as a stop would keep it, and only a failure is told.
void mon_record_end();

// Adds the line to the recording, if one is running.
void mon_record_line(const std::string &line);

// The file is played by the next mon_playback_run, when the line that names it has finished.
void mon_playback_start(command_file kind, const std::string &file_name);
void mon_playback_run();

// Whether the running command comes from a label file, or from a file that one has started.
bool mon_loading_labels();

// Where the running line comes from, as "line 3 of `start'"; empty for a line that was typed.
std::string mon_playback_place();
