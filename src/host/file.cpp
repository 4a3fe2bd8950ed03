#include "host/file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

host_file host_file_open(const std::string &name, const char *mode)
{
    host_file file{std::fopen(name.c_str(), (std::string(mode) + "e").c_str())};
    struct stat status;
    if (file && fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
        file.reset();
        errno = EISDIR;
    }
    return file;
}

int host_file_close(host_file &file)
{
    if (!file)
        return 0;
    const bool failed_before = std::ferror(file.get());
    return std::fclose(file.release()) != 0 || failed_before ? -1 : 0;
}

int host_file_truncate(FILE *stream, size_t length)
{
    std::fflush(stream);
    return ftruncate(fileno(stream), static_cast<off_t>(length));
}
