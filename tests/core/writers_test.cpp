// Every place in the tree that writes or replaces a host file is of a kind that the list of writers in
// doc/architecture.md names, and the list names no writer that has gone.
#include "support/bus_script.h"
#include "support/files.h"
#include "support/held_images.h"
#include "support/machine.h"
#include "support/programs.h"
#include "support/sources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace
{

const std::set<std::string, std::less<>> kinds = {"draft", "new", "log", "device", "held", "folder", "means"};

enum class rule {
    always,
    unless_read_mode,  // a call whose mode, the last text among its arguments, only reads
    unless_read_flags, // a call whose flags only read
};

enum class scope {
    any,
    filesystem, // only as a function of std::filesystem, as the standard library has others of the same name
};

// How a call reaches the file that it writes.
enum class via {
    name,      // a call of the libraries that opens, makes or renames a file by its name, following links on the way
    open_file, // a call of the libraries on a file that is open already, or that has no name
    system,    // a function of the system's own, which comes to one of the above
};

struct write_call {
    std::string_view name;
    rule when;
    std::string_view kind = {}; // what the call makes of every writer that uses it
    scope needs = scope::any;
    via reaches = via::name;
};

// Calls of the host, and of the system's own functions that open, make, replace or cut a file.
constexpr write_call write_calls[] = {
    {"fopen", rule::unless_read_mode},
    {"freopen", rule::always},
    {"fdopen", rule::unless_read_mode, {}, scope::any, via::open_file},
    {"popen", rule::unless_read_mode},
    {"tmpfile", rule::always, {}, scope::any, via::open_file},
    {"gzopen", rule::unless_read_mode},
    {"gzdopen", rule::unless_read_mode, {}, scope::any, via::open_file},
    {"open", rule::unless_read_flags},
    {"openat", rule::unless_read_flags},
    {"creat", rule::always},
    {"posix_spawn_file_actions_addopen", rule::unless_read_flags},
    {"mkstemp", rule::always},
    {"mkostemp", rule::always},
    {"mkstemps", rule::always},
    {"mkostemps", rule::always},
    {"rename", rule::always},
    {"renameat", rule::always},
    {"renameat2", rule::always},
    {"truncate", rule::always},
    {"ftruncate", rule::always, {}, scope::any, via::open_file},
    {"resize_file", rule::always},
    {"copy", rule::always, {}, scope::filesystem},
    {"copy_file", rule::always, {}, scope::filesystem},
    {"copy_symlink", rule::always, {}, scope::filesystem},
    {"create_directory", rule::always, {}, scope::filesystem},
    {"create_directories", rule::always, {}, scope::filesystem},
    {"create_hard_link", rule::always, {}, scope::filesystem},
    {"create_symlink", rule::always, {}, scope::filesystem},
    {"create_directory_symlink", rule::always, {}, scope::filesystem},
    {"host_file_open", rule::unless_read_mode, {}, scope::any, via::system},
    {"host_file_open_shared", rule::always, "log", scope::any, via::system},
    {"host_fs_rename", rule::always, {}, scope::any, via::system},
    {"host_fs_replace", rule::always, {}, scope::any, via::system},
    {"host_file_truncate", rule::always, {}, scope::any, via::system},
    {"host_fs_make_unique_file", rule::always, {}, scope::any, via::system},
    {"archdep_make_temp_file", rule::always, "new", scope::any, via::system},
    {"zfile_open", rule::unless_read_mode, {}, scope::any, via::system},
    {"save_file", rule::always, "draft", scope::any, via::system},
    {"util_write_through_draft", rule::always, "draft", scope::any, via::system},
};

// Calls that change a file that is open already, or give it another name. An image is held where it is opened.
constexpr std::string_view changes_of_open_files[] = {
    "rename", "renameat", "renameat2", "truncate", "ftruncate", "resize_file", "host_file_truncate", "host_fs_rename"};

struct hold_call {
    std::string_view name;
    bool hands_over; // the hold goes over to the file that takes the held one's place, when the call is given one
};

// Calls that take the hold of the one writer of an image, or make sure of one that was taken before. A function that
// calls one of them holds, and so does a function that calls such a function of its own file.
constexpr hold_call hold_calls[] = {
    {"host_fs_hold_file", false}, {"image_hold_take", false},         {"is_named", false}, {"save_file", true},
    {"zfile_close", true},        {"util_write_through_draft", true}, {"commit", true},
};

// Names that write wherever they appear.
constexpr std::string_view write_types[] = {"ofstream", "fstream",   "wofstream", "basic_ofstream",
                                            "filebuf",  "QSaveFile", "WriteOnly", "ReadWrite"};

struct write_method {
    std::string_view type;
    std::string_view name;
    std::string_view kind;
};

constexpr write_method write_methods[] = {
    {"file_writer", "open", {}},
    {"file_writer", "replace", "draft"},
    {"file_draft", "open", "draft"},
};

struct write_site {
    std::string file;
    std::string function;
    size_t line;
    std::string text;
    std::string_view kind;
    std::string_view call; // the name that writes
    via reaches;
};

struct listed_writer {
    std::string file;
    std::string function;
    std::set<std::string, std::less<>> kinds;
};

bool has(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool has(std::string_view text, char c)
{
    return text.find(c) != std::string_view::npos;
}

bool is_word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

size_t skip_blanks(std::string_view code, size_t at)
{
    while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at])))
        at++;
    return at;
}

bool only_reads(std::string_view arguments, rule when)
{
    if (when == rule::unless_read_flags) {
        const bool writes = std::ranges::any_of(std::array{"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"},
                                                [&](const char *flag) { return has(arguments, flag); });
        return has(arguments, "O_RDONLY") && !writes;
    }
    // Every text among the arguments that may be a mode counts, such as both of `append ? "ab" : "rb"`; a mode that is
    // no text at all may write.
    bool reads = false;
    for (size_t open = arguments.find('"'); open != std::string_view::npos; open = arguments.find('"', open + 1)) {
        const size_t close = arguments.find('"', open + 1);
        if (close == std::string_view::npos)
            break;
        const std::string_view text = arguments.substr(open + 1, close - open - 1);
        open = close;
        if (text.empty() || !has("rwa", text[0]) || text.find_first_not_of("rwab+xtce", 1) != std::string_view::npos)
            continue;
        if (text[0] != 'r' || has(text, '+'))
            return false;
        reads = true;
    }
    return reads;
}

// The word that ends just before the position, skipping blanks.
std::string_view word_before(std::string_view code, size_t at)
{
    while (at > 0 && std::isspace(static_cast<unsigned char>(code[at - 1])))
        at--;
    size_t start = at;
    while (start > 0 && is_word_char(code[start - 1]))
        start--;
    return code.substr(start, at - start);
}

// Each word of the code outside texts and characters, by where it starts and ends.
void for_each_word(std::string_view code, const std::function<void(size_t start, size_t end)> &visit)
{
    for (size_t i = 0; i < code.size(); i++) {
        if (code[i] == '"' || code[i] == '\'') {
            const char quote = code[i];
            for (i++; i < code.size() && code[i] != quote && code[i] != '\n'; i++)
                i += code[i] == '\\';
            continue;
        }
        if (!is_word_char(code[i]) || (i > 0 && is_word_char(code[i - 1])))
            continue;
        size_t end = i;
        while (end < code.size() && is_word_char(code[end]))
            end++;
        visit(i, end);
        i = end - 1;
    }
}

// The name before the first parenthesis of a function's first line, with its class.
std::string function_named_by(std::string_view line)
{
    const size_t open = std::min(line.find('('), line.find('{'));
    std::string_view head = line.substr(0, open);
    if (const size_t equals = head.find('='); equals != std::string_view::npos)
        head = head.substr(0, equals);
    head = head.substr(0, head.find_last_not_of(' ') + 1);
    size_t start = head.size();
    while (start > 0 && (is_word_char(head[start - 1]) || head[start - 1] == ':' || head[start - 1] == '~'))
        start--;
    return std::string(head.substr(start));
}

bool starts_with_any(std::string_view line, std::initializer_list<std::string_view> words)
{
    return std::ranges::any_of(words, [&](std::string_view word) {
        return line.starts_with(word) && (line.size() == word.size() || !is_word_char(line[word.size()]));
    });
}

// The function that holds a line: the nearest definition above it that begins in the first column, or, within a class,
// in the column of its members.
std::string function_at(const std::vector<std::string_view> &lines, size_t line)
{
    for (size_t i = line + 1; i-- > 0;) {
        const std::string_view text = lines[i];
        if (text.empty() || text[0] == ' ' || text[0] == '#' || text[0] == '}' || text[0] == '{' ||
            starts_with_any(text, {"namespace", "using", "template", "static_assert", "extern", "typedef", "enum"}))
            continue;
        if (!starts_with_any(text, {"class", "struct", "union"}))
            return function_named_by(text);
        for (size_t member = line + 1; member-- > i + 1;) {
            const std::string_view inner = lines[member];
            if (inner.starts_with("    ") && inner.size() > 4 && inner[4] != ' ' && has(inner, '(') &&
                !inner.ends_with(';'))
                return function_named_by(inner.substr(4));
        }
        return function_named_by(text);
    }
    return {};
}

// The names of the variables and members of a type, wherever they are declared.
std::set<std::string, std::less<>> names_of_type(const std::vector<source_file> &files, std::string_view type)
{
    std::set<std::string, std::less<>> names;
    for (const source_file &file : files) {
        std::string_view code = file.code;
        for (size_t found = 0; (found = code.find(type, found)) != std::string_view::npos; found += type.size()) {
            size_t at = found + type.size();
            if ((found > 0 && is_word_char(code[found - 1])) || (at < code.size() && is_word_char(code[at])))
                continue;
            at = skip_blanks(code, at);
            while (at < code.size() && (code[at] == '&' || code[at] == '*'))
                at = skip_blanks(code, at + 1);
            size_t end = at;
            while (end < code.size() && is_word_char(code[end]))
                end++;
            if (end > at && end < code.size() && has(std::string_view(";,)={["), code[end]))
                names.emplace(code.substr(at, end - at));
        }
    }
    return names;
}

// The other names that the tree gives std::filesystem.
std::set<std::string, std::less<>> aliases_of_filesystem(const std::vector<source_file> &files)
{
    static const std::regex alias{R"(namespace\s+(\w+)\s*=\s*(::)?std::filesystem\s*;)"};
    std::set<std::string, std::less<>> names;
    for (const source_file &file : files) {
        for (std::sregex_iterator found{file.code.begin(), file.code.end(), alias}, end; found != end; ++found)
            names.insert(found->str(1));
    }
    return names;
}

// Whether the name that starts at the position is a call of the host's function, not a declaration or a definition of
// one, nor a function of the same name in another scope. A declaration has its type before the name; a definition of a
// member, or a call of one, its class.
bool is_call_of(const write_call &call, std::string_view code, size_t start,
                const std::set<std::string, std::less<>> &filesystem_aliases, bool uses_filesystem)
{
    size_t name_start = start;
    const bool scoped = start > 1 && code.compare(start - 2, 2, "::") == 0;
    const std::string_view scope_name = scoped ? word_before(code, start - 2) : std::string_view{};
    if (scoped)
        name_start = start - 2 - scope_name.size();
    const bool of_filesystem =
        scoped ? scope_name == "filesystem" || filesystem_aliases.contains(scope_name) : uses_filesystem;
    const bool of_std_or_none = scope_name.empty() || scope_name == "std" || scope_name == "filesystem";
    if (call.needs == scope::filesystem ? !of_filesystem : !of_std_or_none)
        return false;
    const std::string_view before = word_before(code, name_start);
    const size_t last = name_start == 0 ? std::string_view::npos : code.find_last_not_of(" \n", name_start - 1);
    const bool after_template = last != std::string_view::npos && code[last] == '>' && last + 1 < name_start;
    return before.empty() ? !after_template : before == "return";
}

std::vector<write_site> find_write_sites(const std::vector<source_file> &files)
{
    const std::set<std::string, std::less<>> filesystem_aliases = aliases_of_filesystem(files);
    std::vector<std::pair<const write_method *, std::set<std::string, std::less<>>>> receivers;
    for (const write_method &method : write_methods)
        receivers.emplace_back(&method, names_of_type(files, method.type));

    std::vector<write_site> sites;
    for (const source_file &file : files) {
        const std::string_view code = file.code;
        const std::vector<std::string_view> lines = lines_of(code);
        const bool uses_filesystem = has(code, "using namespace std::filesystem;");
        const auto add = [&](size_t at, std::string_view kind, std::string_view call, via reaches) {
            const size_t line = size_t(std::count(code.begin(), code.begin() + long(at), '\n'));
            const std::string_view text = lines[line];
            sites.push_back({file.name, function_at(lines, line), line + 1,
                             std::string(text.substr(text.find_first_not_of(' '))), kind, call, reaches});
        };
        for_each_word(code, [&](size_t start, size_t end) {
            const std::string_view word = code.substr(start, end - start);

            if (std::ranges::find(write_types, word) != std::end(write_types)) {
                add(start, {}, word, via::name);
                return;
            }
            const size_t open = skip_blanks(code, end);
            if (open >= code.size() || code[open] != '(')
                return;
            const bool dot = start > 0 && code[start - 1] == '.';
            const bool arrow = start > 1 && code[start - 1] == '>' && code[start - 2] == '-';
            if (dot || arrow) {
                const std::string_view receiver = word_before(code, start - (dot ? 1 : 2));
                for (const auto &[method, names] : receivers) {
                    if (method->name == word && names.contains(receiver))
                        add(start, method->kind, word, via::system);
                }
                return;
            }
            const auto call = std::ranges::find(write_calls, word, &write_call::name);
            if (call == std::end(write_calls) || !is_call_of(*call, code, start, filesystem_aliases, uses_filesystem))
                return;
            const std::string_view arguments = arguments_at(code, open);
            if (call->when != rule::always && only_reads(arguments, call->when))
                return;
            // The library's open takes flags; a call without any is one of a member of the class that it is made in.
            const bool member = call->when == rule::unless_read_flags && !has(arguments, "O_");
            add(start, has(arguments, "host_file_kind::device") ? "device" : call->kind, call->name,
                member ? via::system : call->reaches);
        });
    }
    return sites;
}

// The functions that make a call that the test takes, by its name and its arguments, and those that call such a
// function of their own file.
std::set<std::pair<std::string, std::string>>
functions_that_reach(const std::vector<source_file> &files,
                     const std::function<bool(std::string_view, std::string_view)> &is_reached)
{
    struct call {
        std::string function;
        std::string_view name;
        std::string_view arguments;
    };
    std::set<std::pair<std::string, std::string>> found;
    for (const source_file &file : files) {
        const std::string_view code = file.code;
        const std::vector<std::string_view> lines = lines_of(code);
        std::vector<call> calls;
        size_t line = 0;
        size_t counted = 0;
        for_each_word(code, [&](size_t start, size_t end) {
            line += size_t(std::count(code.begin() + long(counted), code.begin() + long(start), '\n'));
            counted = start;
            if (const size_t open = skip_blanks(code, end); open < code.size() && code[open] == '(')
                calls.push_back({function_at(lines, line), code.substr(start, end - start), arguments_at(code, open)});
        });
        std::set<std::string, std::less<>> reaching;
        for (bool grew = true; grew;) {
            grew = false;
            for (const call &each : calls) {
                const bool reaches = is_reached(each.name, each.arguments) || reaching.contains(each.name);
                if (reaches && !each.function.empty())
                    grew |= reaching.insert(each.function).second;
            }
        }
        for (const std::string &function : reaching)
            found.emplace(file.name, function);
    }
    return found;
}

// The functions that take the hold of an image: those that call a hold call, and those that call such a function of
// their own file.
std::set<std::pair<std::string, std::string>> functions_that_hold(const std::vector<source_file> &files)
{
    return functions_that_reach(files, [](std::string_view name, std::string_view arguments) {
        const auto hold = std::ranges::find(hold_calls, name, &hold_call::name);
        return hold != std::end(hold_calls) && (!hold->hands_over || has(arguments, "hold"));
    });
}

// Every write by a name follows the links on the way as the host's rule for folders that all may write has it: the
// call is made in a function that asks host_fs_write_target for the file first, or in one that calls such a function
// of its own file. Calls of the system's own functions come to those.
std::vector<std::string> check_links_followed(const std::vector<source_file> &files)
{
    const std::set<std::pair<std::string, std::string>> following = functions_that_reach(
        files, [](std::string_view name, std::string_view) { return name == "host_fs_write_target"; });
    std::vector<std::string> faults;
    for (const write_site &site : find_write_sites(files)) {
        if (site.reaches == via::name && !following.contains({site.file, site.function}))
            faults.push_back("follows links of its own: " + site.file + ":" + std::to_string(site.line) + " in " +
                             site.function + ": " + site.text);
    }
    return faults;
}

// The rows of the table under the heading, each naming a file and a function in its first cell, its kinds in its
// last.
std::vector<listed_writer> read_writer_list(std::string_view document, std::string_view heading)
{
    std::vector<listed_writer> writers;
    const size_t section = document.find(heading);
    if (section == std::string_view::npos)
        return writers;
    std::vector<std::string_view> lines = lines_of(document.substr(section + heading.size()));
    for (const std::string_view line : lines) {
        if (line.starts_with('#'))
            break;
        if (!line.starts_with("| `"))
            continue;
        std::vector<std::string> ticked;
        const std::string_view first = line.substr(1, line.find('|', 1) - 1);
        for (size_t open = first.find('`'); open != std::string_view::npos; open = first.find('`', open + 1)) {
            const size_t close = first.find('`', open + 1);
            ticked.emplace_back(first.substr(open + 1, close - open - 1));
            open = close;
        }
        std::string_view last = line.substr(0, line.find_last_not_of(" |") + 1);
        last = last.substr(last.rfind('|') + 1);
        listed_writer writer{ticked.empty() ? "" : ticked[0], ticked.size() < 2 ? "" : ticked[1], {}};
        for (size_t start = 0; start < last.size();) {
            const size_t comma = std::min(last.find(',', start), last.size());
            std::string_view kind = last.substr(start, comma - start);
            kind.remove_prefix(std::min(kind.find_first_not_of(' '), kind.size()));
            kind = kind.substr(0, kind.find_last_not_of(' ') + 1);
            writer.kinds.emplace(kind);
            start = comma + 1;
        }
        writers.push_back(std::move(writer));
    }
    return writers;
}

// What is wrong with the list, one line for each fault; empty when the list is true.
std::vector<std::string> check_writer_list(const std::vector<source_file> &files, std::string_view document)
{
    const std::vector<listed_writer> listed = read_writer_list(document, "\n### Writers\n");
    std::map<std::pair<std::string, std::string>, const listed_writer *> rows;
    std::vector<std::string> faults;
    if (listed.empty())
        faults.push_back("no list of writers");
    for (const listed_writer &writer : listed) {
        if (!rows.emplace(std::pair{writer.file, writer.function}, &writer).second)
            faults.push_back("listed twice: " + writer.file + " " + writer.function);
        for (const std::string &kind : writer.kinds) {
            if (!kinds.contains(kind))
                faults.push_back("not a kind: " + kind + " (" + writer.file + " " + writer.function + ")");
        }
    }

    const std::set<std::pair<std::string, std::string>> holders = functions_that_hold(files);
    std::set<std::pair<std::string, std::string>> written;
    std::set<std::pair<std::string, std::string>> without_hold;
    for (const write_site &site : find_write_sites(files)) {
        const std::string place =
            site.file + ":" + std::to_string(site.line) + " in " + site.function + ": " + site.text;
        const auto row = rows.find({site.file, site.function});
        written.emplace(site.file, site.function);
        if (row == rows.end())
            faults.push_back("not listed: " + place);
        else if (!site.kind.empty() && !row->second->kinds.contains(site.kind) && !row->second->kinds.contains("means"))
            faults.push_back("of the kind " + std::string(site.kind) + ", as its call says: " + place);
        else if (row->second->kinds.contains("held") &&
                 std::ranges::find(changes_of_open_files, site.call) == std::end(changes_of_open_files) &&
                 !holders.contains({site.file, site.function}) && without_hold.emplace(site.file, site.function).second)
            faults.push_back("held, but takes no hold: " + place);
    }
    for (const listed_writer &writer : listed) {
        if (!written.contains({writer.file, writer.function}))
            faults.push_back("listed, but writes nothing: " + writer.file + " " + writer.function);
    }
    return faults;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

std::string architecture_document()
{
    std::ifstream in{test_project_path("doc/architecture.md")};
    std::stringstream document;
    document << in.rdbuf();
    return document.str();
}

} // namespace

TEST(writers, every_place_that_writes_a_host_file_is_listed_with_its_kind)
{
    const std::vector<std::string> faults =
        check_writer_list(read_sources(test_project_path("")), architecture_document());
    EXPECT_TRUE(faults.empty()) << "doc/architecture.md, Writers:\n" << joined(faults);
}

TEST(writers, every_write_by_a_name_follows_links_as_folders_that_all_may_write_allow)
{
    const std::vector<std::string> faults = check_links_followed(read_sources(test_project_path("")));
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// A small tree shows what the check finds: a write by a name in a function that asks for no target, and nothing for
// one that asks, one that calls such a function of its file, a write of an open file, or the system's own writers.
TEST(writers, the_check_finds_a_write_that_follows_links_of_its_own)
{
    const test_folder folder;
    folder.write("src/host/place.cpp", "int checked(const std::string &name)\n"
                                       "{\n"
                                       "    if (!host_fs_write_target(name))\n"
                                       "        return -1;\n"
                                       "    return open(name.c_str(), O_WRONLY);\n"
                                       "}\n"
                                       "\n"
                                       "int by_way_of(const std::string &name)\n"
                                       "{\n"
                                       "    return checked(name) + rename(name.c_str(), \"b\");\n"
                                       "}\n"
                                       "\n"
                                       "int unchecked(const std::string &name, int descriptor)\n"
                                       "{\n"
                                       "    ftruncate(descriptor, 0);\n"
                                       "    host_file_open(name, \"wb\");\n"
                                       "    return std::rename(name.c_str(), \"c\");\n"
                                       "}\n");
    EXPECT_THAT(check_links_followed(read_sources(folder.path())),
                testing::ElementsAre("follows links of its own: src/host/place.cpp:17 in unchecked: return "
                                     "std::rename(name.c_str(), \"c\");"));
}

// A small tree shows what the check finds: each unlisted way to write, a row whose writer has gone, a kind that the
// call contradicts, and nothing for reading or for a declaration.
TEST(writers, the_check_finds_each_write_that_the_list_lacks)
{
    const test_folder folder;
    folder.write("src/kept.cpp", "int kept(const std::string &name)\n"
                                 "{\n"
                                 "    // fopen(name, \"wb\") in a comment writes nothing\n"
                                 "    return save_file(name, {}) + open(name.c_str(), O_RDONLY);\n"
                                 "}\n");
    folder.write("src/new.h", "struct picture {\n"
                              "    file_writer out;\n"
                              "\n"
                              "    int start(const char *name)\n"
                              "    {\n"
                              "        return out.open(name);\n"
                              "    }\n"
                              "};\n"
                              "host_file host_file_open(const std::string &name, const char *mode);\n");
    folder.write("src/new.cpp", "namespace\n"
                                "{\n"
                                "FILE *raw(const char *name)\n"
                                "{\n"
                                "    std::fopen(name, \"rb\");\n"
                                "    return std::fopen(name,\n"
                                "                      \"r+b\");\n"
                                "}\n"
                                "} // namespace\n"
                                "\n"
                                "int copied(const std::string &name)\n"
                                "{\n"
                                "    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);\n"
                                "    return std::rename(name.c_str(), \"b\") + host_file_open(name, mode) != nullptr;\n"
                                "}\n"
                                "\n"
                                "void mislabelled()\n"
                                "{\n"
                                "    std::ignore = host_file_open_shared(\"x.log\");\n"
                                "}\n");
    const std::string document = "# How\n\n### Writers\n\n| where | writes | kind |\n|---|---|---|\n"
                                 "| `src/kept.cpp` `kept` | a file | draft |\n"
                                 "| `src/new.cpp` `mislabelled` | a log | draft |\n"
                                 "| `src/gone.cpp` `gone` | nothing now | device |\n"
                                 "| `src/kept.cpp` `odd` | a file | sideways |\n"
                                 "\n## Next\n| `src/new.cpp` `raw` | not in the list | new |\n";

    EXPECT_THAT(check_writer_list(read_sources(folder.path()), document),
                testing::UnorderedElementsAre(
                    "not a kind: sideways (src/kept.cpp odd)",
                    "not listed: src/new.h:6 in start: return out.open(name);",
                    "not listed: src/new.cpp:6 in raw: return std::fopen(name,",
                    "not listed: src/new.cpp:13 in copied: const int descriptor = ::open(name.c_str(), O_WRONLY | "
                    "O_CREAT, 0644);",
                    "not listed: src/new.cpp:14 in copied: return std::rename(name.c_str(), \"b\") + "
                    "host_file_open(name, mode) != nullptr;",
                    "not listed: src/new.cpp:14 in copied: return std::rename(name.c_str(), \"b\") + "
                    "host_file_open(name, mode) != nullptr;",
                    "of the kind log, as its call says: src/new.cpp:19 in mislabelled: std::ignore = "
                    "host_file_open_shared(\"x.log\");",
                    "listed, but writes nothing: src/gone.cpp gone", "listed, but writes nothing: src/kept.cpp odd"));
}

// An image that is held is held where it is opened, by a hold call or a helper of its file that makes one, or it has
// its hold handed over; a cut needs none. A writing mode counts wherever it stands among the arguments, and the copies
// and links of the file system are writes.
TEST(writers, the_check_finds_a_held_image_without_its_hold_and_writes_that_hide_in_their_arguments)
{
    const test_folder folder;
    folder.write("src/held.cpp", "namespace fs = std::filesystem;\n"
                                 "\n"
                                 "bool take(const std::string &name)\n"
                                 "{\n"
                                 "    return image_hold_take(name).may_write();\n"
                                 "}\n"
                                 "\n"
                                 "FILE *held_by_a_helper(const std::string &name)\n"
                                 "{\n"
                                 "    return take(name) ? std::fopen(name.c_str(), \"rb+\") : nullptr;\n"
                                 "}\n"
                                 "\n"
                                 "FILE *unheld(const std::string &name)\n"
                                 "{\n"
                                 "    return std::fopen(name.c_str(), \"rb+\");\n"
                                 "}\n"
                                 "\n"
                                 "int handed_over(const std::string &name, host_write_hold &hold)\n"
                                 "{\n"
                                 "    return save_file(name, {}, {}, &hold);\n"
                                 "}\n"
                                 "\n"
                                 "int not_handed_over(const std::string &name)\n"
                                 "{\n"
                                 "    return save_file(name, {});\n"
                                 "}\n"
                                 "\n"
                                 "int cut(FILE *file)\n"
                                 "{\n"
                                 "    return host_file_truncate(file, 0);\n"
                                 "}\n"
                                 "\n"
                                 "FILE *appended(const std::string &name, bool append, char *copy)\n"
                                 "{\n"
                                 "    std::copy(name.begin(), name.end(), copy);\n"
                                 "    std::fclose(std::fopen(\"readme\", \"rb\"));\n"
                                 "    return std::fopen(name.c_str(), append ? \"ab\" : \"rb\");\n"
                                 "}\n"
                                 "\n"
                                 "void copied(const std::string &from, const std::string &to)\n"
                                 "{\n"
                                 "    std::filesystem::copy(from, to);\n"
                                 "    fs::create_directories(to);\n"
                                 "}\n");
    const std::string document = "# How\n\n### Writers\n\n| where | writes | kind |\n|---|---|---|\n"
                                 "| `src/held.cpp` `held_by_a_helper` | an image | held |\n"
                                 "| `src/held.cpp` `unheld` | an image | held |\n"
                                 "| `src/held.cpp` `handed_over` | an image | draft, held |\n"
                                 "| `src/held.cpp` `not_handed_over` | an image | draft, held |\n"
                                 "| `src/held.cpp` `cut` | an image | held |\n";

    EXPECT_THAT(
        check_writer_list(read_sources(folder.path()), document),
        testing::UnorderedElementsAre(
            "held, but takes no hold: src/held.cpp:15 in unheld: return std::fopen(name.c_str(), \"rb+\");",
            "held, but takes no hold: src/held.cpp:25 in not_handed_over: return save_file(name, {});",
            "not listed: src/held.cpp:37 in appended: return std::fopen(name.c_str(), append ? \"ab\" : \"rb\");",
            "not listed: src/held.cpp:42 in copied: std::filesystem::copy(from, to);",
            "not listed: src/held.cpp:43 in copied: fs::create_directories(to);"));
}

namespace
{

// A program's command line and its input.
struct program_run {
    argument_list command;
    std::string input;
};

// A run of one of the programs that writes files through writers of the list, and what it leaves in its folder.
struct lockless_run {
    std::string_view what;
    // Writes what the run needs into the folder, beside the images that every run finds there.
    std::function<program_run(const test_folder &)> prepared;
    std::vector<std::string_view> writers; // rows of the list that it passes, as "file function"
    std::vector<std::string> new_files;
    // Checks what it wrote, by the format of the file.
    std::function<void(const test_folder &)> expect_written = [](const test_folder &) {};
};

std::function<program_run(const test_folder &)> tarvo(const argument_list &arguments)
{
    return [=](const test_folder &) { return program_run{::joined({built_program("tarvo")}, arguments), {}}; };
}

// zyn's runs stop in the monitor, which takes the commands.
std::function<program_run(const test_folder &)> zyn(const argument_list &arguments, const std::string &commands = {})
{
    return [=](const test_folder &) {
        return program_run{::joined({built_program("zyn")}, zyn_test_arguments(arguments)), commands + "quit\n"};
    };
}

// zyn with the free ROM set, whose BASIC is typed the keys and then calls the source.
std::function<program_run(const test_folder &)> basic(const argument_list &options, const std::string &source,
                                                      const std::string &typed = {})
{
    return [=](const test_folder &folder) {
        return zyn(::joined(calling_on_free_roms(folder, source, typed), options))(folder);
    };
}

// The machine that holds the image runs its first script, and ends.
std::function<program_run(const test_folder &)> writing(const std::string &file)
{
    return [=](const test_folder &folder) {
        const held_image &image = *std::ranges::find(held_images(), file, &held_image::file);
        prepare_held_image(folder, image);
        const script_machine machine = script_machine_in_ram(folder, image.options, image.first_writes, "script.prg");
        return program_run{machine.command, machine.commands + "quit\n"};
    };
}

std::function<void(const test_folder &)> lists(const std::string &image, const std::string &file)
{
    return [=](const test_folder &folder) {
        EXPECT_THAT(run_tarvo(folder, {image, "-list"}).out, testing::HasSubstr('"' + file + '"')) << image;
    };
}

// The bytes at the place of the file.
std::function<void(const test_folder &)> holds(const std::string &file, size_t at, const byte_vector &bytes)
{
    return [=](const test_folder &folder) {
        const byte_vector content = folder.read(file);
        ASSERT_GE(content.size(), at + bytes.size()) << file;
        EXPECT_EQ(byte_vector(content.begin() + ptrdiff_t(at), content.begin() + ptrdiff_t(at + bytes.size())), bytes)
            << file;
    };
}

byte_vector joined_bytes(std::initializer_list<byte_vector> parts)
{
    byte_vector all;
    for (const byte_vector &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

byte_vector text_bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The files and folders in the folder and below it, by their paths from there.
std::vector<std::string> names_below(const test_folder &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder.path()))
        names.push_back(std::filesystem::relative(entry.path(), folder.path()));
    std::ranges::sort(names);
    return names;
}

unsigned le32_at(const byte_vector &bytes, size_t at)
{
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | unsigned(bytes.at(at + 3)) << 24;
}

// Has the drive of unit 8 rename the file X to Y.
std::string renaming_x_to_y()
{
    return R"(
        lda #5
        ldx #<command
        ldy #>command
)" + open_command_channel_of_unit_8() +
           R"(
        lda #15
        jsr $ffc3 ; CLOSE
        STOP
command .asc "R:Y=X"
)";
}

const lockless_run lockless_runs[] = {
    {"tarvo makes a new image",
     tarvo({"-format", "n,01", "d64", "n.d64"}),
     {"src/media/disk/disk_image.cpp disk_image_create", "src/media/disk/disk_image.cpp create_blank_image",
      "src/core/util.cpp util_write_through_draft", "src/core/file_draft.cpp file_draft::open",
      "src/core/file_draft.cpp file_draft::try_commit", "src/host/filesystem.cpp host_fs_make_unique_file",
      "src/host/filesystem.cpp host_fs_replace"},
     {"n.d64"}},
    {"tarvo changes an image through a draft",
     tarvo({"a.d64", "-write", "f"}),
     {"src/media/disk/disk_image.cpp disk_image_open", "src/media/disk/disk_image.cpp start_draft",
      "src/host/filesystem.cpp host_fs_hold_file"},
     {},
     lists("a.d64", "f")},
    {"tarvo changes a packed image through its unpacked copy",
     tarvo({"a.d64.gz", "-write", "f"}),
     {"src/core/zfile.cpp zfile_open", "src/core/unpack.cpp zfile_try_gzip",
      "src/arch/os2/system/archdep.cpp archdep_make_temp_file", "src/media/disk/disk_image.cpp disk_image_commit",
      "src/core/unpack.cpp zfile_compress", "src/core/unpack.cpp pack"},
     {},
     lists("a.d64.gz", "f")},
    {"tarvo reads a file out of an image",
     tarvo({"a.d64", "-write", "f", "-read", "f", "out"}),
     {"src/tool/transfer.cpp tool_save_host_file"},
     {"out"},
     lists("a.d64", "f")},
    {"zyn saves from its monitor",
     zyn({"-initbreak", "0xfce2"}, "s \"m.prg\" 0 c000 c010\nsl \"l.lbl\"\nscreenshot \"s.png\" 2\n"),
     {"src/monitor/files.cpp mon_file_save", "src/monitor/labels.cpp mon_labels_save",
      "src/video/gfxoutput/drivers.cpp open_picture"},
     {"l.lbl", "m.prg", "s.png"}},
    {"zyn writes an image in place",
     zyn({"-8", "a.d64", "-initbreak", "0xfce2"}, "s \"x\" 8 c000 c010\n"),
     {"src/media/disk/disk_image.cpp disk_image_open"},
     {},
     lists("a.d64", "X")},
    {"zyn writes a packed image and packs it again",
     zyn({"-initbreak", "0xfce2"}, "attach \"a.d64.gz\" 8\ns \"x\" 8 c000 c010\ndetach 8\n"),
     {"src/core/zfile.cpp zfile_open", "src/core/unpack.cpp zfile_compress"},
     {},
     lists("a.d64.gz", "X")},
    {"zyn records on tape",
     writing("t.tap"),
     {"src/media/tape/tap.cpp tap_open"},
     {},
     [](const test_folder &folder) {
         // The header's count of data bytes follows what was recorded.
         const byte_vector tape = folder.read("t.tap");
         EXPECT_GT(tape.size(), 24u);
         EXPECT_EQ(le32_at(tape, 16), tape.size() - 20);
     }},
    {"zyn writes the IDE64's disk",
     writing("disk.hdd"),
     {"src/cartridge/ide64.cpp connect_disk"},
     {},
     holds("disk.hdd", 64 * 512, joined_bytes({{0x34, 0x12}, {0x34, 0x12}}))},
    {"zyn writes the MMC64's card",
     writing("card"),
     {"src/cartridge/mmc64.cpp insert_card"},
     {},
     holds("card", 0x200, joined_bytes({{0x11}, byte_vector(510, 0x22), {0x11}}))},
    {"zyn writes a RAM expansion's image back",
     writing("r.bin"),
     {"src/c64/expansion/ram_image.cpp write_back"},
     {},
     holds("r.bin", 0, {0xcc})},
    {"zyn saves a snapshot",
     zyn({"-initbreak", "0xfce2"}, "dump \"s.osf\"\n"),
     {"src/c64/machine_snapshot.cpp machine_write_snapshot", "src/core/snapshot.cpp snapshot_create"},
     {"s.osf"},
     holds("s.osf", 0, text_bytes("ORBA Snapshot File\x1a"))},
    {"zyn records its sound",
     basic({"-sound", "-sounddev", "wav", "-soundarg", "o.wav"}, "STOP"),
     {"src/sound/recorders.cpp start"},
     {"o.wav"},
     [](const test_folder &folder) {
         const byte_vector sound = folder.read("o.wav");
         EXPECT_GT(sound.size(), 44u);
         EXPECT_EQ(le32_at(sound, 4), sound.size() - 8);
         EXPECT_EQ(le32_at(sound, 40), sound.size() - 44);
     }},
    {"BASIC saves into a host folder, and renames the file there",
     basic({"-fs8", "disk"}, renaming_x_to_y(), "SAVE\"X\",8\\0d"),
     {"src/core/cbm_file.cpp begin_draft", "src/core/cbm_file.cpp p00_rename", "src/core/cbm_file.cpp raw_file_open",
      "src/core/cbm_file.cpp raw_file_rename"},
     {"disk/Y.P00"},
     holds("disk/Y.P00", 0, text_bytes({"C64File\0Y\0", 10}))},
    {"zyn prints",
     basic({"-device4", "1", "-prtxtdev1", "o.txt"}, print_hi_on_unit_4()),
     {"src/printer/output_text.cpp output_text_open"},
     {"o.txt"},
     holds("o.txt", 0, text_bytes("HI\r\n"))},
    {"zyn logs into a file",
     [](const test_folder &folder) {
         folder.write("o.log", "the last run\n");
         return zyn({"-logfile", "o.log", "-initbreak", "0xfce2"})(folder);
     },
     {"src/core/log.cpp open_sink", "src/host/file.cpp host_file_open_shared"},
     {},
     [](const test_folder &folder) {
         // It is the first to have the log, which it empties.
         EXPECT_THAT(folder.read_text("o.log"), testing::Not(testing::HasSubstr("the last run")));
     }},
};

// Puts into the folder what every run finds there, beside what it prepares itself.
void prepare_run(const test_folder &folder)
{
    ASSERT_EQ(run_tarvo(folder, {"-format", "old,01", "d64", "a.d64"}).status, 0);
    ASSERT_EQ(run_program(folder, {"gzip", "-k", "a.d64"}).status, 0);
    folder.write("f", "data");
    std::filesystem::create_directory(folder.path("disk"));
}

} // namespace

// On a file system that keeps no locks, as a network one without its lock service, every writer writes all the same:
// the program says once that files there are not locked, finishes, and leaves no draft or temporary file behind. The
// runs pass every means that takes a lock, and every kind of writer that is made of them; the test below holds all
// locks to those means, so no writer can take one that this does not meet.
TEST(writers, every_kind_writes_on_a_file_system_without_locks_and_says_so_once)
{
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> listed;
    for (const listed_writer &writer : read_writer_list(architecture_document(), "\n### Writers\n"))
        listed[writer.file + " " + writer.function] = writer.kinds;
    std::set<std::string, std::less<>> kinds_run;
    for (const lockless_run &run : lockless_runs) {
        for (const std::string_view writer : run.writers) {
            const auto row = listed.find(writer);
            if (row == listed.end()) {
                ADD_FAILURE() << run.what << ": not a row of the list of writers: " << writer;
                continue;
            }
            kinds_run.insert(row->second.begin(), row->second.end());
        }
    }
    for (const std::string_view kind : kinds)
        EXPECT_TRUE(kinds_run.contains(kind)) << "no run passes a writer of the kind " << kind;

    for (const lockless_run &run : lockless_runs) {
        SCOPED_TRACE(run.what);
        const test_folder folder;
        const test_folder temporary;
        prepare_run(folder);
        const program_run program = run.prepared(folder);
        const std::vector<std::string> files_before = names_below(folder);

        const run_result result = run_program(
            folder, program.command,
            {.input = program.input, .environment = {"TMPDIR=" + temporary.path()}, .without_file_locks = true});
        // On the terminal, where the user looks, and in the log that it was given as well.
        const std::string terminal = result.out + result.err;
        const std::string log = folder.exists("o.log") ? folder.read_text("o.log") : "";
        EXPECT_EQ(result.status, 0) << terminal;
        const std::string warning = "cannot be locked (No locks available); they are written without locks";
        EXPECT_EQ(count_of(terminal, warning), 1u) << terminal;
        EXPECT_EQ(count_of(log, warning), folder.exists("o.log") ? 1u : 0u) << log;
        EXPECT_THAT(terminal + log, testing::Not(testing::HasSubstr("Cannot")));

        std::vector<std::string> files = joined(files_before, run.new_files);
        std::ranges::sort(files);
        EXPECT_EQ(names_below(folder), files);
        EXPECT_THAT(temporary.names(), testing::IsEmpty());
        run.expect_written(folder);
    }
}

namespace
{

// Users of no account, to own links and folders; only root can give them one.
constexpr uid_t another_user = 4242;
constexpr uid_t folders_owner = 4243;

struct planted_links {
    std::string_view what;
    mode_t folder_mode;
    uid_t folder_owner; // 0 for root, who runs the programs
    uid_t link_owner;
    bool followed;
};

// Whether a link in the folder is followed, as the kernel has it where it guards links: not in a folder that all may
// write and that keeps each user to their own names, unless it is the writer's or the folder's owner's.
constexpr planted_links planted_link_cases[] = {
    {"another user's link in a folder that all may write", 01777, 0, another_user, false},
    {"another user's link in another user's folder that all may write", 01777, folders_owner, another_user, false},
    {"the writer's own link there", 01777, 0, 0, true},
    {"the link of the folder's owner there", 01777, folders_owner, folders_owner, true},
    {"another user's link in a folder that all may write, without the sticky bit", 0777, 0, another_user, true},
};

} // namespace

// Each file that a writer makes new is a link, to a file of the user's elsewhere, in a folder that all may write or
// not. Every writer that makes a file in that folder follows such a link, or refuses it and says why, as the rule for
// such folders has it; the link stays a link either way.
TEST(writers, every_kind_follows_a_link_in_a_folder_that_all_may_write_only_as_the_owners_allow)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    for (const planted_links &links : planted_link_cases) {
        for (const lockless_run &run : lockless_runs) {
            if (run.new_files.empty() || std::ranges::any_of(run.new_files, [](const std::string &name) {
                    return name.find('/') != std::string::npos;
                }))
                continue;
            SCOPED_TRACE(std::string(links.what) + ": " + std::string(run.what));
            const test_folder folder;
            const test_folder elsewhere;
            prepare_run(folder);
            const program_run program = run.prepared(folder);
            const std::string mine = elsewhere.write("mine", "the user's own");
            for (const std::string &name : run.new_files) {
                std::filesystem::create_symlink(mine, folder.path(name));
                ASSERT_EQ(lchown(folder.path(name).c_str(), links.link_owner, links.link_owner), 0);
            }
            ASSERT_EQ(chown(folder.path().c_str(), links.folder_owner, links.folder_owner), 0);
            ASSERT_EQ(chmod(folder.path().c_str(), links.folder_mode), 0);

            const run_result result = run_program(folder, program.command, {.input = program.input});
            const std::string said = result.out + result.err;
            EXPECT_EQ(elsewhere.read_text("mine") != "the user's own", links.followed) << said;
            for (const std::string &name : run.new_files) {
                EXPECT_TRUE(std::filesystem::is_symlink(folder.path(name))) << name;
                const std::string refusal =
                    "`" + folder.path(name) +
                    "' is a link of another user in a folder that all may write; nothing is written through it.";
                EXPECT_EQ(said.find(refusal) != std::string::npos, !links.followed) << said;
            }
        }
    }
}

// Only the host's holds take a lock of a file, so a lock that the file system refuses is met by them alone.
TEST(writers, only_the_holds_of_the_host_take_file_locks)
{
    const std::set<std::pair<std::string, std::string>> holds = {
        {"src/host/filesystem.cpp", "take_hold"},
        {"src/host/filesystem.cpp", "take_write_hold"},
        {"src/host/file.cpp", "host_file_open_shared"},
    };
    for (const source_file &file : read_sources(test_project_path(""))) {
        const std::vector<std::string_view> lines = lines_of(file.code);
        for (size_t line = 0; line < lines.size(); line++) {
            const std::string_view text = lines[line];
            const bool locks = has(text, "flock(") || has(text, "lockf(") || has(text, "F_SETLK") ||
                               has(text, "F_OFD_SETLK") || has(text, "F_GETLK");
            if (locks && !holds.contains({file.name, function_at(lines, line)}))
                ADD_FAILURE() << file.name << ":" << line + 1 << " takes a lock: " << text;
        }
    }
}
