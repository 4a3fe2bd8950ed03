/*
 * Writes a file's new content under a temporary name in the same directory and renames it over the
 * target on commit, so the old content stays until then. `open` chooses between three states: a
 * draft, an existing empty file written in place, and a target that is not a regular file. The
 * later calls tell them apart by whether `draft_` and `target_` are set.
 */
#include "core/file_draft.h"

#include "host/file.h"
#include "host/filesystem.h"

#include <cerrno>
#include <filesystem>
#include <tuple>
#include <utility>

namespace
{

// What mkstemp puts after the marker.
constexpr size_t unique_part_length = 6;

// A byte that continues a UTF-8 character, where a name is not cut.
bool continues_character(char c)
{
    // The top two bits of such a byte are 10: 0xa9 matches, the letter `a` (0x61) does not.
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

} // namespace

std::string util_draft_prefix(const std::string &target)
{
    const std::filesystem::path path{target};
    std::string name = path.filename();
    const size_t suffix_length = util_draft_marker.size() + unique_part_length;
    const size_t longest = host_fs_max_name_length(path.parent_path());
    // If marker and unique part take 20 bytes and the limit is 255, a name of 250 bytes is cut to
    // 235.
    if (name.size() + suffix_length > longest && longest > suffix_length) {
        size_t cut = longest - suffix_length;
        // `name[cut]` is the first byte to go; while it continues a character, the cut moves back
        // to that character's start.
        while (cut > 0 && continues_character(name[cut]))
            cut--;
        name.resize(cut);
    }
    return (path.parent_path() / name).string() + std::string(util_draft_marker);
}

// The source must end up empty: a target left there without a draft would make its `discard`
// truncate the file.
file_draft::file_draft(file_draft &&other) noexcept
    : name_(std::exchange(other.name_, {})), target_(std::exchange(other.target_, {})),
      model_(std::exchange(other.model_, {})), draft_(std::exchange(other.draft_, std::nullopt))
{
}

file_draft &file_draft::operator=(file_draft &&other) noexcept
{
    std::swap(name_, other.name_);
    std::swap(target_, other.target_);
    std::swap(model_, other.model_);
    std::swap(draft_, other.draft_);
    return *this;
}

int file_draft::open(const std::string &name, const std::string &model)
{
    discard();
    // A link stays a link, and what it names gets the new content.
    const std::optional<std::string> target = host_fs_write_target(name);
    if (!target)
        return -1;
    const std::optional<host_file_status> status = host_fs_stat(*target);
    if (status && !status->is_regular) {
        // With no target and no draft, `discard` leaves a device or pipe untouched.
        name_ = name;
        return 0;
    }

    // Drafts that a killed program left beside the file go before a new one comes.
    const std::string prefix = util_draft_prefix(*target);
    host_fs_remove_abandoned(prefix);
    // An empty file has no content to protect, so it is written in place, unless a model is given.
    if (status && status->size == 0 && model.empty()) {
        name_ = name;
        target_ = *target;
        return 0;
    }
    // Renaming needs no right to the file itself.
    if (status && host_fs_check_access(*target, host_access_write) < 0)
        return -1;
    std::optional<host_held_file> made = host_fs_make_unique_file(prefix);
    if (!made)
        return -1;
    draft_.emplace(std::move(*made));
    name_ = draft_->name();
    target_ = *target;
    model_ = model.empty() ? *target : model;
    return 0;
}

int file_draft::commit(host_write_hold *hold)
{
    if (try_commit(hold) == 0)
        return 0;
    discard();
    return -1;
}

int file_draft::try_commit(host_write_hold *hold)
{
    if (!is_open())
        return -1;
    // The hold is taken on the draft before the rename, so a failure here leaves the target as it
    // was. The caller's hold is replaced only after the rename has succeeded.
    std::optional<host_write_hold> new_hold = hold && draft_ ? host_fs_hold_file(name_, hold->use()) : std::nullopt;
    if (draft_ && ((hold && !new_hold) || host_fs_replace(name_, target_, model_) < 0))
        return -1;
    if (new_hold) {
        new_hold->moved_to(target_);
        *hold = std::move(*new_hold);
    }
    if (draft_)
        draft_->release();
    // The release comes before this reset, because a reset alone is how `discard` drops a draft,
    // and this one has just become the target.
    draft_.reset();
    name_.clear();
    target_.clear();
    return 0;
}

void file_draft::discard()
{
    // The cleanup may change `errno`, and the caller of a failed `commit` still needs the original
    // reason.
    const int reason = errno;
    // This is the file written in place: it was empty when opened, so truncating it restores that
    // state.
    if (!draft_ && !target_.empty()) {
        if (const host_file file = host_file_open(target_, "r+b"))
            std::ignore = host_file_truncate(file.get(), 0);
    }
    draft_.reset();
    name_.clear();
    target_.clear();
    model_.clear();
    errno = reason;
}
