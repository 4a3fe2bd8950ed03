// The one writer for files that the system creates. The first failure sticks, so a caller writes what it has and
// learns from close(), or from ok() on the way, whether all of it arrived; reason() says why, in the words of the call
// that failed.
#pragma once

#include "core/file_draft.h"
#include "core/types.h"
#include "host/file.h"

struct file_writer {
    // Creates or truncates the file; with the mode "ab" it appends. For a name that the system made itself, such as a
    // draft's or a temporary file's.
    [[nodiscard]] int open(const std::string &name, const char *mode = "wb");
    // Writes a draft of the file, which close() puts in its place (core/file_draft.h). Until then, and for good when
    // anything fails or the writer goes without a close(), the file stays as it was.
    [[nodiscard]] int replace(const std::string &name);

    // Flushes and closes: 0 only when every step since open() worked, and the draft, if any, took the file's place;
    // else the util_failure() (core/util.h) of the first step that failed, which reason() goes on to tell until the
    // next open. Without an open file it gives that again, or 0.
    [[nodiscard]] int close();
    // Closes, and gives the draft up, if there is one: for content that turned out wrong.
    void discard();

    bool is_open() const { return file_ != nullptr; }
    bool ok() const { return is_open() && failure_ == 0; }
    bool failed() const { return failure_ < 0; }
    // Why the first step failed; for a writer that has not failed, why a write would.
    std::string reason() const;

    void write(byte_view bytes);
    void text(std::string_view text) { write(bytes_of(text)); }
    [[gnu::format(printf, 2, 3)]] void print(const char *format, ...);
    void fill(uint8_t value, size_t count);
    void u8(uint8_t value) { write({&value, 1}); }
    void le16(uint16_t value);
    void le32(uint32_t value);
    void be16(uint16_t value);
    void be32(uint32_t value);

    // For sizes that are patched into a header at the end.
    void seek(size_t offset);
    size_t position() const;
    void flush();

private:
    file_draft draft_;
    host_file file_;
    int failure_ = 0;

    void fail();
};
