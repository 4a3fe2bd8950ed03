/*
 * Builds and decodes the 32 raw bytes of a directory entry by fixed offsets, working only on the
 * bytes it is given, so a change reaches the disk only when the caller writes the slot back.
 */
#include "media/vdrive/dir_entry.h"

#include "core/heap.h"
#include "core/util.h"

#include <algorithm>

dir_entry dir_entry_make(std::string_view name, cbm_file_type type)
{
    dir_entry entry{};
    entry[dir_entry_type] = static_cast<uint8_t>(type);
    dir_entry_set_name(entry, name);
    return entry;
}

cbm_file_type dir_entry_get_type(const dir_entry &entry)
{
    return static_cast<cbm_file_type>(entry[dir_entry_type] & dir_type_mask);
}

std::string dir_entry_type_text(const dir_entry &entry)
{
    const uint8_t flags = entry[dir_entry_type];
    const char *const name = cbm_dos_file_type_name(dir_entry_get_type(entry));
    // A type byte of 0x82 gives " PRG " and 0x42 gives "*PRG<".
    return heap_format_string("%c%s%c", flags & dir_type_closed ? ' ' : '*', name ? name : "???",
                              flags & dir_type_locked ? '<' : ' ');
}

std::string dir_entry_get_name(const dir_entry &entry)
{
    return std::string(text_of(entry).substr(dir_entry_name, sizeof(cbm_padded_name)));
}

void dir_entry_set_name(dir_entry &entry, std::string_view name)
{
    std::ranges::copy(cbm_dos_make_padded_name(name), entry.begin() + dir_entry_name);
}

unsigned dir_entry_get_blocks(const dir_entry &entry)
{
    return util_read_le_word(&entry[dir_entry_blocks]);
}

void dir_entry_set_blocks(dir_entry &entry, std::size_t blocks)
{
    // A count above 65535 loses its high bits: 65536 is stored as 0.
    util_store_le_word(&entry[dir_entry_blocks], static_cast<uint16_t>(blocks));
}

std::string_view dir_name_without_padding(std::string_view name)
{
    // Without padding `find` gives npos, and the whole name comes back. The view points into the
    // caller's characters.
    return name.substr(0, name.find(static_cast<char>(cbm_name_padding)));
}
