/*
 * Reads the project's sources and cuts their text into the pieces that textual checks need,
 * without parsing the language. Comments are overwritten and not removed, so positions and line
 * numbers in the code remain those of the file. The pieces are views into the caller's text, which
 * must outlive them.
 */
#include "support/sources.h"

#include <algorithm>
#include <fstream>
#include <sstream>

std::string without_comments(std::string_view text)
{
    std::string code(text);
    for (size_t i = 0; i < code.size(); i++) {
        // Literals are skipped, so that comment signs inside a string stay. The skip ends at the
        // line's end at the latest, so an unmatched quote reaches no further.
        if (code[i] == '"' || code[i] == '\'') {
            const char quote = code[i];
            for (i++; i < code.size() && code[i] != quote && code[i] != '\n'; i++)
                i += code[i] == '\\';
        } else if (code.compare(i, 2, "//") == 0) {
            for (; i < code.size() && code[i] != '\n'; i++)
                code[i] = ' ';
        } else if (code.compare(i, 2, "/*") == 0) {
            const size_t end = std::min(code.find("*/", i + 2), code.size() - 2) + 2;
            for (; i < end; i++)
                code[i] = code[i] == '\n' ? '\n' : ' ';
            // The outer loop steps on by itself. Without this it would pass over the character
            // after the comment, which may open a literal.
            i--;
        }
    }
    return code;
}

std::vector<source_file> read_sources(const std::filesystem::path &root)
{
    std::vector<source_file> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h")
            continue;
        std::ifstream in{entry.path()};
        std::stringstream text;
        text << in.rdbuf();
        files.push_back({std::filesystem::relative(entry.path(), root).string(), without_comments(text.str())});
    }
    // A directory iterator promises no order, so the sort makes the result repeatable.
    std::ranges::sort(files, {}, &source_file::name);
    return files;
}

// For "f(a, g(b))" with the position 1 this gives "a, g(b)", as the inner pair brings the depth to
// 2 and back. Parentheses in literals do not count. If the call is never closed, the rest of the
// text is returned.
std::string_view arguments_at(std::string_view code, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < code.size(); i++) {
        if (code[i] == '"' || code[i] == '\'') {
            const char quote = code[i];
            for (i++; i < code.size() && code[i] != quote; i++)
                i += code[i] == '\\';
        } else if (code[i] == '(') {
            depth++;
        } else if (code[i] == ')' && --depth == 0) {
            return code.substr(open + 1, i - open - 1);
        }
    }
    return code.substr(open + 1);
}

std::vector<std::string_view> lines_of(std::string_view code)
{
    std::vector<std::string_view> lines;
    // Text that ends in a line end gives an empty last line, and empty text gives one empty line.
    for (size_t start = 0; start <= code.size();) {
        const size_t end = std::min(code.find('\n', start), code.size());
        lines.push_back(code.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
