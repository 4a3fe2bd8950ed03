/*
 * Writes bytes, text and integers in either byte order, straight to a file or to a draft of it.
 * Writes, seeks and flushes report through fail(), so after a failure further writes change
 * nothing. open() or replace() comes first and forgets the last failure; close() ends the round,
 * and only there does a draft take the file's place.
 */
#include "core/file_writer.h"

#include "core/heap.h"
#include "core/util.h"

#include <cerrno>
#include <utility>

// Keeps the reason of the first failure, taken at the failing call, and leaves it in errno for callers that look there.
void file_writer::fail()
{
    if (failure_ == 0)
        failure_ = util_failure();
    errno = -failure_;
}

int file_writer::open(const std::string &name, const char *mode)
{
    failure_ = 0;
    errno = 0;
    file_ = host_file_open(name, mode);
    if (!file_)
        fail();
    return failure_;
}

int file_writer::replace(const std::string &name)
{
    failure_ = 0;
    errno = 0;
    if (draft_.open(name) < 0) {
        // A file still open from an earlier round is closed too, so that later writes fail instead
        // of reaching it.
        file_.reset();
        fail();
        return failure_;
    }
    if (open(draft_.name()) < 0) {
        const int failure = failure_;
        draft_.discard();
        return failure;
    }
    return 0;
}

int file_writer::close()
{
    if (!file_ && !draft_.is_open()) {
        if (failure_ < 0)
            errno = -failure_;
        return failure_;
    }
    errno = 0;
    // Closing writes out what is still buffered, so it comes before the commit: a failure here
    // must keep the draft from replacing the file.
    if (host_file_close(file_) < 0)
        fail();
    if (failure_ < 0) {
        draft_.discard();
        errno = -failure_;
        return failure_;
    }
    if (!draft_.is_open())
        return 0;
    errno = 0;
    if (draft_.commit() < 0)
        fail();
    return failure_;
}

std::string file_writer::reason() const
{
    return util_reason(failure_ < 0 ? failure_ : -EBADF);
}

void file_writer::discard()
{
    file_.reset();
    failure_ = 0;
    draft_.discard();
}

void file_writer::write(byte_view bytes)
{
    if (bytes.empty())
        return;
    // fail() takes its reason from errno, and no call has set one when the file is not open. After
    // an earlier failure it keeps the first reason.
    errno = is_open() ? 0 : EBADF;
    if (!ok())
        return fail();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
        fail();
}

void file_writer::print(const char *format, ...)
{
    text(FORMATTED_ARGUMENTS(format));
}

void file_writer::fill(uint8_t value, size_t count)
{
    write(byte_vector(count, value));
}

void file_writer::le16(uint16_t value)
{
    uint8_t bytes[2];
    util_store_le_word(bytes, value);
    write(bytes);
}

void file_writer::le32(uint32_t value)
{
    uint8_t bytes[4];
    util_store_le_dword(bytes, value);
    write(bytes);
}

void file_writer::be16(uint16_t value)
{
    uint8_t bytes[2];
    util_store_be_word(bytes, value);
    write(bytes);
}

void file_writer::be32(uint32_t value)
{
    uint8_t bytes[4];
    util_store_be_dword(bytes, value);
    write(bytes);
}

void file_writer::seek(size_t offset)
{
    errno = is_open() ? 0 : EBADF;
    if (!ok() || std::fseek(file_.get(), long(offset), SEEK_SET) != 0)
        fail();
}

size_t file_writer::position() const
{
    // ftell() gives -1 on failure, which as a size_t would be a huge position.
    return file_ ? size_t(std::max(std::ftell(file_.get()), 0L)) : 0;
}

void file_writer::flush()
{
    errno = is_open() ? 0 : EBADF;
    if (!ok() || std::fflush(file_.get()) != 0)
        fail();
}
