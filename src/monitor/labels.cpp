/*
 * Keeps a table of labels for each memory space. A list owns the labels, and two maps point into
 * it by name and by address; adding and deleting have to change all three together. A name has one
 * address, while an address may have several names, of which the newest is shown. The program
 * counter's label is not stored but worked out when asked for.
 */
#include "monitor/labels.h"

#include "core/file_writer.h"
#include "core/heap.h"
#include "monitor/mon_util.h"
#include "monitor/registers.h"

#include <cerrno>
#include <list>
#include <map>

namespace
{

constexpr std::string_view program_counter_label = ".PC";

struct monitor_label {
    std::string name;
    uint16_t address;
};

struct monitor_label_table {
    using entry = std::list<monitor_label>::iterator;

    std::list<monitor_label> labels; // newest first
    // List iterators stay valid while other labels come and go, which is what lets both maps hold
    // them.
    std::map<std::string, entry> by_name;
    std::map<uint16_t, std::vector<entry>> by_address; // newest last, and never empty
};

per_memspace<monitor_label_table> tables;

monitor_label_table &table_of(memspace space)
{
    return tables[mon_resolve(space)];
}

} // namespace

void mon_label_add(monitor_address address, const std::string &name)
{
    if (name == program_counter_label) {
        mon_out("Error: .PC is a reserved label.\n");
        return;
    }
    const auto old_address = mon_label_find_by_name(address.space, name);
    // An unknown name equals no address and goes on. A label that is already in place is left
    // alone, without the warning below.
    if (old_address == address.offset)
        return;

    monitor_label_table &table = table_of(address.space);
    if (table.by_address.contains(address.offset))
        mon_out("Warning: label(s) for address $%04x already exist.\n", address.offset);
    if (old_address) {
        mon_out("Changing address of label %s from $%04x to $%04x\n", name.c_str(), *old_address, address.offset);
        // The old entry must go first, or the list and the old address would keep a label that the
        // name no longer leads to.
        mon_label_delete(address.space, name);
    }
    table.labels.push_front({name, address.offset});
    table.by_name[name] = table.labels.begin();
    // Added at the back, where mon_label_find_by_address looks for the newest name.
    table.by_address[address.offset].push_back(table.labels.begin());
}

void mon_label_delete(memspace space, const std::string &name)
{
    monitor_label_table &table = table_of(space);
    const auto found = table.by_name.extract(name);
    if (!found) {
        mon_out("Symbol %s not found.\n", name.c_str());
        return;
    }
    const monitor_label_table::entry label = found.mapped();
    // The label's address is read through the iterator, so the list element may be erased only
    // after both steps on this map.
    std::erase(table.by_address[label->address], label);
    // An emptied entry must not stay: the search by address calls back() on whatever it finds, and
    // mon_label_add would warn of labels that are gone.
    if (table.by_address[label->address].empty())
        table.by_address.erase(label->address);
    table.labels.erase(label);
}

std::optional<uint16_t> mon_label_find_by_name(memspace space, const std::string &name)
{
    // Follows the register, so the result can differ from one call to the next.
    if (name == program_counter_label)
        return mon_program_counter(space).offset;
    const auto &index = table_of(space).by_name;
    const auto found = index.find(name);
    return found == index.end() ? std::nullopt : std::optional{found->second->address};
}

std::optional<std::string> mon_label_find_by_address(memspace space, uint16_t address)
{
    const auto &index = table_of(space).by_address;
    const auto found = index.find(address);
    return found == index.end() ? std::nullopt : std::optional{found->second.back()->name};
}

void mon_labels_show(memspace space)
{
    for (const monitor_label &label : table_of(space).labels)
        mon_out("$%04x %s\n", label.address, label.name.c_str());
}

void mon_labels_save(memspace space, const std::string &file_name)
{
    file_writer file;
    errno = 0;
    if (file.replace(file_name) >= 0) {
        mon_out("Saving symbol table to `%s'...\n", file_name.c_str());
        for (const monitor_label &label : table_of(space).labels)
            file.print("al %s:%04x %s\n", mon_memspace_prefix(space), label.address, label.name.c_str());
        if (file.close() >= 0)
            return;
    }
    // Reached when either opening or closing fails; the error is copied before formatting can
    // change it.
    const int error = errno;
    mon_out_failure(heap_format_string("Saving for `%s' failed", file_name.c_str()), error);
}
