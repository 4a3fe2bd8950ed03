#include "core/image_hold.h"

#include "core/heap.h"

#include <cerrno>
#include <cstring>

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

bool image_hold_writes_in_place(log_source log, const std::string &what, const std::string &name,
                                const host_write_hold &hold, int reason)
{
    errno = reason;
    const bool no_draft =
        host_fs_last_error_is(host_error::access_denied) || host_fs_last_error_is(host_error::no_space);
    if (!no_draft || !hold.is_named())
        return false;
    log_warning(log, "%s `%s' cannot be written whole in its folder (%s); it is written in place.", what.c_str(),
                name.c_str(), std::strerror(reason));
    errno = reason;
    return true;
}
