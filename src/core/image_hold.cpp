#include "core/image_hold.h"

#include "core/heap.h"

#include <cerrno>
#include <cstring>

image_hold image_hold_take(const std::string &name, const std::string &what, log_source log)
{
    image_hold hold;
    const std::optional<std::string> target = host_fs_write_target(name);
    if (!target || host_fs_check_access(*target, host_access_write) < 0)
        return hold;
    hold.target = *target;
    if (std::optional<host_held_file> file = host_fs_hold_file(hold.target)) {
        hold.file = std::move(*file);
        hold.state = image_hold_state::held;
    } else if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) {
        // A file system that keeps no locks, as some network ones, still lets the image be written, unguarded.
        log_warning(log, "%s `%s' cannot be locked (%s); another program could write it meanwhile.", what.c_str(),
                    name.c_str(), std::strerror(errno));
        hold.state = image_hold_state::unguarded;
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
