// A host stream that closes itself.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct host_file_closer {
    void operator()(FILE *stream) const { std::fclose(stream); }
};
using host_file = std::unique_ptr<FILE, host_file_closer>;

enum class host_file_kind {
    file,   // a regular file; output may also go to a character device such as /dev/null
    device, // anything but a directory, for output that the user sends to a device on purpose
};

// Null, with errno set, when the name cannot be opened or is not of the kind. Opening never waits: a pipe that nobody
// writes to is refused at once, as is a device that would first wait for a line. Child programs do not inherit the
// stream.
host_file host_file_open(const std::string &name, const char *mode, host_file_kind kind = host_file_kind::file);

// For appending, by this program and others that run beside it. A file that none of them holds open starts empty.
host_file host_file_open_shared(const std::string &name);

// For streams that were written: -1 when a write, the last flush or the close itself failed.
[[nodiscard]] int host_file_close(host_file &file);

// Cuts a stream's file to a length.
[[nodiscard]] int host_file_truncate(FILE *stream, size_t length);
