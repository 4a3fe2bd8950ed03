// Loaded before the C library into a program that a test runs, this makes every new file that the program names with
// a template fail as on a disk without a free block: a draft or a temporary file cannot be made, while the files that
// are there already can still be written where they have their blocks.
#include <cerrno>

extern "C" {

int mkostemp(char *, int)
{
    errno = ENOSPC;
    return -1;
}

int mkstemp(char *)
{
    errno = ENOSPC;
    return -1;
}
}
