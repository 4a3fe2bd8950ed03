// Loaded before the C library into a program that a test runs, this makes every file lock fail as on a file system
// that keeps none, such as a network one whose lock service is not running.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

namespace
{

bool is_lock_command(int command)
{
    switch (command) {
    case F_SETLK:
    case F_SETLKW:
    case F_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
    case F_OFD_GETLK: return true;
    default: return false;
    }
}

int no_lock()
{
    errno = ENOLCK;
    return -1;
}

// Every other command goes to the C library's function of that name. Its argument, where it has one, is an int or a
// pointer, which are passed alike.
int answer(const char *name, int descriptor, int command, va_list arguments)
{
    void *const argument = va_arg(arguments, void *);
    if (is_lock_command(command))
        return no_lock();
    using fcntl_function = int (*)(int, int, ...);
    return reinterpret_cast<fcntl_function>(dlsym(RTLD_NEXT, name))(descriptor, command, argument);
}

} // namespace

extern "C" {

int flock(int, int)
{
    return no_lock();
}

int lockf(int, int, off_t)
{
    return no_lock();
}

int fcntl(int descriptor, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const int result = answer("fcntl", descriptor, command, arguments);
    va_end(arguments);
    return result;
}

int fcntl64(int descriptor, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const int result = answer("fcntl64", descriptor, command, arguments);
    va_end(arguments);
    return result;
}
}
