// A temporary folder for one test, and the files in it.
#pragma once

#include "core/types.h"

#include <sys/resource.h>

class test_folder
{
public:
    test_folder();
    test_folder(const test_folder &) = delete;
    ~test_folder();

    // The absolute path of a file in the folder, or of the folder itself.
    std::string path(const std::string &name = {}) const;

    // These return the file's absolute path.
    std::string write(const std::string &name, byte_view content) const;
    std::string write(const std::string &name, std::string_view content) const;

    // Empty when the file is missing.
    byte_vector read(const std::string &name) const;
    std::string read_text(const std::string &name) const;

    bool exists(const std::string &name) const;
    std::vector<std::string> names() const;

private:
    std::string path_;
};

// The text of a file that is kept with the tests, such as "drive/firmware/read_header.s".
std::string test_source(const std::string &name);
// The absolute path of a file or folder of the project, such as "doc/architecture.md".
std::string test_project_path(const std::string &name);

// Bytes that look random and are the same on every run.
byte_vector test_pattern(size_t size, unsigned seed = 1);

// While it lives, writes beyond that size fail as on a full disk. A child program is sent SIGXFSZ as well.
struct file_size_limit {
    rlimit before{};

    explicit file_size_limit(rlim_t size);
    file_size_limit(const file_size_limit &) = delete;
    ~file_size_limit();
};
