// Opens a file that may be compressed or packed in an archive. Such a file is unpacked into a temporary copy, and
// gzip and bzip2 files whose copy was changed are packed back when they are closed.
#pragma once

#include "core/types.h"
#include "host/filesystem.h"

#include <cstdio>
#include <memory>
#include <optional>

// Closes the file when its owner did not; only zfile_close can report a failure to the caller.
struct zfile_closer {
    void operator()(FILE *stream) const;
};
using zfile = std::unique_ptr<FILE, zfile_closer>;

// Null on failure. Archives, Zipcode, Lynx and TZX files cannot be opened for writing.
zfile zfile_open(const std::string &name, const char *mode);
// With a hold of the packed file, the new packed file takes over the hold when it takes the old one's place. A packed
// file that cannot be written back is left as it was, and its new content is kept in a file of its own: `why` then
// says why and where that is, in words that follow the packed file's name.
[[nodiscard]] int zfile_close(zfile &file, host_write_hold *hold = nullptr, std::string *why = nullptr);

// Whether the stream is an unpacked copy of the file that was named.
bool zfile_is_copy(const zfile &file);

// Why a packed file cannot be read, in words that follow its name: its data is damaged or cut short, or it unpacks to
// too much. Nothing for a plain file and for one that unpacks. Such a file is no plain file either, and whoever was
// asked to open it says so instead of taking it for something else.
std::optional<std::string> zfile_fault(const std::string &name);

// Why a file cannot be read at all, in words that follow its name: the system's reason for not opening it ("No such
// file or directory", "Is a directory", "Permission denied"), or its packed data's fault. Nothing for a file that
// opens, whatever its content; whoever reads it says what is wrong with that.
std::optional<std::string> zfile_read_fault(const std::string &name);
// The same for a folder whose files are to be listed and read: "No such file or directory", "Not a directory",
// "Permission denied". Nothing for one that can be listed.
std::optional<std::string> zfile_folder_fault(const std::string &name);

// What failed on a file, a sentence that names it, and then why as a sentence of its own: zfile_read_fault, or else
// `otherwise`, the rule that its content breaks ("Cannot attach tape image `x'. It is no tape image of a known kind.").
std::string zfile_failure_text(const std::string &what_failed, const std::string &name, const std::string &otherwise);

enum class zfile_close_action { keep, remove };

// -1 when no open file has that name.
int zfile_set_close_action(const std::string &name, zfile_close_action action, std::string request_text);
