// The project's own source files, read for checks that hold every place of a kind to one rule.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct source_file {
    std::string name; // from the top of the project, such as "src/core/util.cpp"
    std::string code; // without comments
};

// Every .cpp and .h file below src, in the order of their names.
std::vector<source_file> read_sources(const std::filesystem::path &root);

// The text with comments as blanks, line ends kept.
std::string without_comments(std::string_view text);

// The arguments of the call whose parenthesis opens at the position.
std::string_view arguments_at(std::string_view code, size_t open);

std::vector<std::string_view> lines_of(std::string_view code);
