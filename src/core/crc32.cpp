/*
 * Computes checksums of memory blocks and of whole files, which are read into memory first.
 */
#include "core/crc32.h"

#include "core/util.h"
#include "lib/gzip.h"

uint32_t crc32_of_block(byte_view bytes)
{
    return orba2_crc32(bytes);
}

uint32_t crc32_of_file(const std::string &name)
{
    const std::optional<byte_vector> content = util_read_file(name);
    // An empty file gives 0 as well.
    return content ? crc32_of_block(*content) : 0;
}
