/*
 * Gives each test a folder of its own that vanishes with the object, and reads and writes files by
 * names relative to it. Reading goes through file_text(), which reports no error, so callers that
 * need the file must check for empty text themselves. The limit on file sizes, by contrast, acts
 * on the whole process until its object is destroyed.
 */
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace
{

std::string file_text(const std::string &path)
{
    // If the file cannot be opened, the insertion copies nothing and the result is empty, just as
    // for an empty file.
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

} // namespace

test_folder::test_folder() : path_(std::filesystem::temp_directory_path() / "orba-test-XXXXXX")
{
    // mkdtemp() replaces the six X in place, so path_ holds the real name afterwards; they must
    // stay at its end.
    if (!mkdtemp(path_.data()))
        std::abort();
}

test_folder::~test_folder()
{
    // With an error code remove_all() reports failures there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string test_folder::path(const std::string &name) const
{
    return name.empty() ? path_ : path_ + "/" + name;
}

std::string test_folder::write(const std::string &name, byte_view content) const
{
    return write(name, text_of(content));
}

std::string test_folder::write(const std::string &name, std::string_view content) const
{
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    std::ofstream file(path(name), std::ios::binary);
    // The flush brings a failed write to light here; left to the destructor of the stream, it
    // would go unnoticed.
    EXPECT_TRUE(file << content << std::flush) << "cannot write " << name;
    return path(name);
}

byte_vector test_folder::read(const std::string &name) const
{
    const std::string text = read_text(name);
    return {text.begin(), text.end()};
}

std::string test_folder::read_text(const std::string &name) const
{
    return file_text(path(name));
}

bool test_folder::exists(const std::string &name) const
{
    return std::filesystem::exists(path(name));
}

std::vector<std::string> test_folder::names() const
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename());
    // A directory is iterated in no fixed order, so tests can compare the list only once it is
    // sorted.
    std::ranges::sort(names);
    return names;
}

std::string test_source(const std::string &name)
{
    const std::string text = file_text(ORBA_TESTS_DIR "/" + name);
    EXPECT_FALSE(text.empty()) << "cannot read " << name;
    return text;
}

std::string test_project_path(const std::string &name)
{
    // ORBA_TESTS_DIR must not end in a slash, or parent_path() would give the tests' own folder.
    return (std::filesystem::path(ORBA_TESTS_DIR).parent_path() / name).string();
}

byte_vector test_pattern(size_t size, unsigned seed)
{
    // The standard fixes the sequence of mt19937 for each seed; the cast keeps the low 8 bits of
    // each number.
    std::mt19937 random(seed);
    byte_vector bytes(size);
    std::ranges::generate(bytes, [&] { return uint8_t(random()); });
    return bytes;
}

file_size_limit::file_size_limit(rlim_t size)
{
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &before);
    // Only the soft limit changes: an unprivileged process could not raise a lowered hard limit
    // again, and the destructor would fail to restore it.
    const rlimit limit{size, before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
}

file_size_limit::~file_size_limit()
{
    setrlimit(RLIMIT_FSIZE, &before);
}
