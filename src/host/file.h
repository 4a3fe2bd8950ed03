// A host stream that closes itself.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct host_file_closer {
    void operator()(FILE *stream) const { std::fclose(stream); }
};
using host_file = std::unique_ptr<FILE, host_file_closer>;

// Null, with errno set, when the name cannot be opened or is a directory. Child programs do not inherit the stream.
host_file host_file_open(const std::string &name, const char *mode);

// For streams that were written: -1 when a write, the last flush or the close itself failed.
[[nodiscard]] int host_file_close(host_file &file);

// Cuts a stream's file to a length.
[[nodiscard]] int host_file_truncate(FILE *stream, size_t length);
