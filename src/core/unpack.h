// Recognises compressed files and archives and unpacks them into a temporary file. Gzip is done here, the rest by
// other programs.
#pragma once

#include "arch/os2/system/archdep.h"

enum class packed_kind { plain, gzip, bzip2, archive, zipcode, lynx, tzx };

struct unpacked_file {
    packed_kind kind = packed_kind::plain;
    std::optional<temp_file> copy; // none for a plain file, and for one that is refused
    std::string fault = {};        // why a packed file that was to be read is refused, in words that follow its name
};

// The path must be absolute, so that no program takes it for an option. A packed file is refused, with its fault, when
// it does not unpack: damaged gzip data, or a program that fails on it or holds no image in it; and when it is to be
// written and could not be packed back.
unpacked_file unpack_file(const std::string &path, bool for_writing);

// Replaces a gzip or bzip2 file by the packed copy. It keeps its old content until the new one is complete. With a
// hold, the new file is held in it, as util_write_through_draft does.
[[nodiscard]] int zfile_compress(const std::string &copy, const std::string &path, packed_kind kind,
                                 host_write_hold *hold = nullptr);
