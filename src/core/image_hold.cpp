#include "core/image_hold.h"

#include "core/heap.h"

#include <cerrno>

image_hold image_hold_take(const std::string &name)
{
    image_hold hold;
    const std::optional<std::string> target = host_fs_write_target(name);
    if (!target || host_fs_check_access(*target, host_access_write) < 0)
        return hold;
    hold.target = *target;
    // On a file system that keeps no locks the hold is had without one, and the host warns of that once.
    if (std::optional<host_write_hold> file = host_fs_hold_file(hold.target)) {
        hold.file = std::move(*file);
        hold.state = image_hold_state::held;
    } else if (errno == EWOULDBLOCK) {
        hold.state = image_hold_state::held_elsewhere;
    }
    return hold;
}

std::string image_hold_held_elsewhere_text(const std::string &what, const std::string &name,
                                           const std::string &consequence)
{
    return heap_format_string("%s `%s' is in use by another program; %s.", what.c_str(), name.c_str(),
                              consequence.c_str());
}
