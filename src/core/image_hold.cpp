/*
 * Decides whether an image may be written and puts the refusal into words. image_hold_take()
 * resolves links first and takes the hold on the file behind them, so two names for one file meet
 * in the same hold. The other functions turn its outcome, or the errno of a failed draft, into
 * text for the user or the log.
 */
#include "core/image_hold.h"

#include "core/heap.h"

#include <cerrno>
#include <cstring>

image_hold image_hold_take(const std::string &name, const std::string &use)
{
    image_hold hold;
    const std::optional<std::string> target = host_fs_write_target(name);
    // The hold still says not_writable here, and its target stays empty.
    if (!target || host_fs_check_access(*target, host_access_write) < 0)
        return hold;
    hold.target = *target;
    // On a file system that keeps no locks the hold is had without one, and the host warns of that once.
    if (std::optional<host_write_hold> file = host_fs_hold_file(hold.target, use)) {
        hold.file = std::move(*file);
        hold.state = image_hold_state::held;
    } else if (errno == EWOULDBLOCK) {
        const std::optional<std::string> held_here = host_fs_held_here(hold.target);
        hold.state = held_here ? image_hold_state::held_here : image_hold_state::held_elsewhere;
        // An empty use would read as "another program" in the message, so a nameless one gets
        // words of its own.
        if (held_here)
            hold.in_use_as = held_here->empty() ? "another image" : *held_here;
    }
    return hold;
}

std::string image_hold_in_use_text(const std::string &what, const std::string &name, const std::string &in_use_as,
                                   const std::string &consequence)
{
    const std::string user = in_use_as.empty() ? "another program" : "this program as " + in_use_as;
    return heap_format_string("%s `%s' is in use by %s; %s.", what.c_str(), name.c_str(), user.c_str(),
                              consequence.c_str());
}

std::string image_hold_in_use_text(const image_hold &hold, const std::string &what, const std::string &name,
                                   const std::string &consequence)
{
    return image_hold_in_use_text(what, name, hold.in_use_as, consequence);
}

bool image_hold_writes_in_place(log_source log, const std::string &what, const std::string &name,
                                const host_write_hold &hold, int reason)
{
    // The checks below look at the last error, so the reason is put back first; it is set again
    // after logging, which may change errno.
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
