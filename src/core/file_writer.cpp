#include "core/file_writer.h"

#include "core/heap.h"
#include "core/util.h"

#include <utility>

int file_writer::open(const std::string &name, const char *mode)
{
    file_ = host_file_open(name, mode);
    failed_ = !file_;
    return failed_ ? -1 : 0;
}

int file_writer::replace(const std::string &name)
{
    if (draft_.open(name) < 0) {
        file_.reset();
        failed_ = true;
        return -1;
    }
    if (open(draft_.name()) < 0) {
        draft_.discard();
        return -1;
    }
    return 0;
}

int file_writer::close()
{
    const bool failed_before = std::exchange(failed_, false);
    const bool written = host_file_close(file_) == 0 && !failed_before;
    if (!draft_.is_open())
        return written ? 0 : -1;
    if (!written) {
        draft_.discard();
        return -1;
    }
    return draft_.commit();
}

void file_writer::discard()
{
    file_.reset();
    failed_ = false;
    draft_.discard();
}

void file_writer::write(byte_view bytes)
{
    if (!bytes.empty())
        failed_ = !ok() || std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size();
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
    failed_ = !ok() || std::fseek(file_.get(), long(offset), SEEK_SET) != 0;
}

size_t file_writer::position() const
{
    return file_ ? size_t(std::max(std::ftell(file_.get()), 0L)) : 0;
}

void file_writer::flush()
{
    failed_ = !ok() || std::fflush(file_.get()) != 0;
}
