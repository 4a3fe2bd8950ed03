// A file that takes its new content whole or not at all.
#pragma once

#include "arch/os2/system/archdep.h"

#include <optional>
#include <string>

// The draft of a file, beside it, which takes the file's place at commit(). Until then the file holds its old content,
// and a draft that is never committed goes with its handle, so a failure leaves neither a cut file nor a new one. An
// empty file, which has nothing to lose, and a device are written directly; an empty one is emptied again when its
// writing is given up. A link stays, and the file it names is written; links that go round in a circle are refused.
// The file keeps its permissions and group, or takes those of the model when one is named.
//
// A draft is named by the file's name, the marker and six characters; the file's name is cut where that would be
// longer than the folder allows. One that a killed program left goes at the next write of the file.
class file_draft
{
public:
    file_draft() = default;
    file_draft(file_draft &&other) noexcept;
    file_draft &operator=(file_draft &&other) noexcept;
    ~file_draft() { discard(); }

    [[nodiscard]] int open(const std::string &name, const std::string &model = {});

    bool is_open() const { return !name_.empty(); }
    // Where the content goes: the draft, or the file itself when it is written directly.
    const std::string &name() const { return name_; }

    // Puts the finished draft in the file's place. Afterwards the draft is closed, whether that worked or not. With a
    // hold, the new file is held in it from the moment it takes the old one's place.
    [[nodiscard]] int commit(host_write_hold *hold = nullptr);
    // As commit(), but a draft that cannot take the file's place stays open as it is, for another try.
    [[nodiscard]] int try_commit(host_write_hold *hold = nullptr);
    // Gives the writing up; the file is left as it was.
    void discard();

private:
    std::string name_;
    std::string target_;
    std::string model_;
    std::optional<temp_file> draft_;
};

constexpr std::string_view util_draft_marker = ".orba2-draft-";

// What the drafts of the file begin with, before their six characters.
std::string util_draft_prefix(const std::string &target);
