#include "core/util.h"

#include "core/file_draft.h"
#include "core/file_writer.h"
#include "core/log.h"
#include "host/filesystem.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace
{

constexpr size_t load_address_size = 2;

char lower_case(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

char upper_case(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}

std::optional<unsigned> digit_value(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const int letter_value = lower_case(c) - 'a' + 10;
    if (letter_value >= 10 && letter_value < base)
        return letter_value;
    return std::nullopt;
}

} // namespace

int load_file(const std::string &name, std::span<uint8_t> buffer, unsigned flags)
{
    if (name.empty()) {
        log_error(log_default, "No file name given for load_file().");
        return -1;
    }
    const std::optional<byte_vector> file = util_read_file(name, buffer.size() + load_address_size);
    if (!file)
        return -1;

    byte_view image = *file;
    if ((flags & load_file_skip_address) && (image.size() & load_address_size))
        image = image.subspan(load_address_size);
    if (image.empty() || image.size() > buffer.size() || (image.size() < buffer.size() && !(flags & load_file_repeat)))
        return -1;

    for (; buffer.size() >= image.size(); buffer = buffer.subspan(image.size()))
        std::ranges::copy(image, buffer.begin());
    return 0;
}

int save_file(const std::string &name, byte_view data, const std::string &model, host_write_hold *hold)
{
    if (name.empty()) {
        log_error(log_default, "No file name given for save_file().");
        return -1;
    }
    return util_write_through_draft(
        name,
        [data](const std::string &file_name) {
            file_writer file;
            if (file.open(file_name) == 0)
                file.write(data);
            return file.close();
        },
        model, hold);
}

int util_write_through_draft(const std::string &name, const std::function<int(const std::string &file)> &write,
                             const std::string &model, host_write_hold *hold)
{
    int failure = 0;
    {
        file_draft draft;
        errno = 0;
        if (draft.open(name, model) < 0) {
            failure = util_failure();
        } else {
            // A function that gives only -1 leaves its reason in errno.
            errno = 0;
            failure = write(draft.name());
            failure = failure < -1 ? failure : failure < 0 ? util_failure() : 0;
            errno = 0;
            if (failure == 0 && draft.commit(hold) < 0)
                failure = util_failure();
        }
    }
    // What gives the draft up must not change the reason.
    errno = -failure;
    return failure < 0 ? -1 : 0;
}

std::string util_sentence_start(std::string text)
{
    if (!text.empty())
        text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::optional<byte_vector> util_read_file(const std::string &name, size_t limit)
{
    const host_file file = host_file_open(name, "rb");
    return file ? util_read_stream(file.get(), limit) : std::nullopt;
}

std::optional<byte_vector> util_read_stream(FILE *stream, size_t limit)
{
    byte_vector content;
    std::array<uint8_t, 0x10000> block;
    while (const size_t count = std::fread(block.data(), 1, block.size(), stream)) {
        if (count > limit - content.size())
            return std::nullopt;
        content.insert(content.end(), block.begin(), block.begin() + count);
    }
    if (std::ferror(stream))
        return std::nullopt;
    return content;
}

int util_read_at(FILE *stream, size_t offset, std::span<uint8_t> buffer)
{
    if (std::fseek(stream, long(offset), SEEK_SET) != 0)
        return -1;
    return buffer.empty() || std::fread(buffer.data(), buffer.size(), 1, stream) == 1 ? 0 : -1;
}

int util_write_at(FILE *stream, size_t offset, byte_view data)
{
    if (std::fseek(stream, long(offset), SEEK_SET) != 0)
        return util_failure();
    return (data.empty() || std::fwrite(data.data(), data.size(), 1, stream) == 1) && std::fflush(stream) == 0
               ? 0
               : util_failure();
}

int util_failure()
{
    return errno > 0 ? -errno : -EIO;
}

std::string util_reason(int failure)
{
    return std::strerror(failure < 0 ? -failure : EIO);
}

size_t util_file_length(FILE *stream)
{
    const long position = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    const long length = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    return size_t(std::max(length, 0L));
}

bool util_file_exists(const std::string &name)
{
    return host_file_open(name, "rb") != nullptr;
}

int util_check_file_creatable(const std::string &name)
{
    if (util_file_exists(name))
        return 0;
    return host_file_open(name, "wbx") ? host_fs_remove(name) : -1;
}

std::optional<std::string> util_read_line(FILE *stream, size_t max_length)
{
    std::string line;
    for (int c = 0; c != '\n' && line.size() < max_length && (c = std::getc(stream)) != EOF;)
        line += char(c);
    if (line.empty())
        return std::nullopt;
    line.erase(line.find_last_not_of("\r\n") + 1);
    return std::string(util_trim(line));
}

std::string_view util_trim(std::string_view text)
{
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

std::string util_replace_string(std::string_view text, std::string_view search, std::string_view replacement)
{
    std::string result;
    for (size_t found; !search.empty() && (found = text.find(search)) != std::string_view::npos;) {
        result.append(text.substr(0, found)).append(replacement);
        text.remove_prefix(found + search.size());
    }
    return result.append(text);
}

std::vector<std::string> util_split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    for (size_t found; (found = text.find(separator)) != std::string_view::npos; text.remove_prefix(found + 1))
        pieces.emplace_back(text.substr(0, found));
    pieces.emplace_back(text);
    return pieces;
}

std::string util_to_lower(std::string_view text)
{
    std::string result{text};
    std::ranges::transform(result, result.begin(), lower_case);
    return result;
}

std::string util_to_upper(std::string_view text)
{
    std::string result{text};
    std::ranges::transform(result, result.begin(), upper_case);
    return result;
}

bool util_equal_ignoring_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, {}, lower_case, lower_case);
}

bool util_ends_with_ignoring_case(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && util_equal_ignoring_case(text.substr(text.size() - end.size()), end);
}

std::optional<parsed_number> util_parse_number(std::string_view text, int base)
{
    size_t position = std::min(text.find_first_not_of(" \t"), text.size());
    const bool negative = text.substr(position).starts_with('-');
    if (negative || text.substr(position).starts_with('+'))
        position = std::min(text.find_first_not_of(" \t", position + 1), text.size());

    const size_t first_digit = position;
    unsigned value = 0;
    for (; position < text.size(); position++) {
        const std::optional<unsigned> digit = digit_value(text[position], base);
        if (!digit)
            break;
        value = value * unsigned(base) + *digit;
    }
    if (position == first_digit)
        return std::nullopt;
    return parsed_number{int(negative ? 0 - value : value), position};
}

std::optional<std::string> util_get_extension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    return std::string(name.substr(dot + 1));
}

void util_add_extension(std::string &name, std::string_view extension)
{
    const std::string ending = '.' + std::string(extension);
    if (name.size() <= ending.size() || !util_ends_with_ignoring_case(name, ending))
        name += ending;
}

std::string util_copy_with_extension(std::string name, std::string_view extension)
{
    util_add_extension(name, extension);
    return name;
}

split_path util_split_path(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {"", std::string(path)};
    return {std::string(path.substr(0, std::max<size_t>(slash, 1))), std::string(path.substr(slash + 1))};
}

std::string util_join_path(std::string_view directory, std::string_view name)
{
    std::string path{directory};
    if (!path.empty() && !path.ends_with('/'))
        path += '/';
    return path.append(name);
}

std::optional<std::string> util_find_in_path(const std::string &name, std::string_view search_path,
                                             unsigned access_mode)
{
    if (name.find('/') != std::string::npos)
        return (std::filesystem::path(host_fs_get_current_dir()) / name).lexically_normal();

    for (const std::string &directory : util_split(search_path, ';')) {
        const std::string candidate = util_join_path(directory, name);
        if (candidate.size() > host_fs_max_path_length)
            break;
        if (host_fs_check_access(candidate, access_mode) == 0)
            return candidate;
    }
    return std::nullopt;
}
