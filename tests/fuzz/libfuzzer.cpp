// What libFuzzer calls. ORBA_FUZZ_TARGET names the target; without it they are listed. The seeds go into "corpus" in
// the current folder, and no file outside that folder can be changed.
#include "core/util.h"
#include "fuzz/fuzz.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

fuzz_target target;

bool allow(long rules, const char *path, uint64_t access)
{
    const landlock_path_beneath_attr rule{access, open(path, O_PATH | O_CLOEXEC)};
    return syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

// This holds for root too, and for child programs.
bool confine_to_current_folder()
{
    constexpr uint64_t changes = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                 LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_DIR |
                                 LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SYM;
    const landlock_ruleset_attr handled{changes};
    const long rules = syscall(SYS_landlock_create_ruleset, &handled, sizeof handled, 0);
    return allow(rules, ".", changes) && allow(rules, "/dev/null", LANDLOCK_ACCESS_FS_WRITE_FILE) &&
           prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, rules, 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *name = std::getenv("ORBA_FUZZ_TARGET");
    for (const fuzz_target &candidate : fuzz_targets()) {
        if (!name)
            std::puts(candidate.name);
        else if (std::string_view{name} == candidate.name)
            target = candidate;
    }
    if (!target.name)
        std::exit(name ? EXIT_FAILURE : EXIT_SUCCESS);

    const std::filesystem::path folder = std::filesystem::current_path();
    setenv("TMPDIR", folder.c_str(), true);
    if (!confine_to_current_folder()) {
        std::perror("Cannot confine the fuzzer with Landlock");
        std::exit(EXIT_FAILURE);
    }

    std::filesystem::create_directory(folder / "corpus");
    int number = 0;
    for (const byte_vector &seed : target.prepare())
        std::ignore = save_file(folder / "corpus" / ("seed-" + std::to_string(number++)), seed);

    // The machine's orderly exit would count as a fault.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal_number, SIG_DFL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    target.run({data, size});
    return 0;
}
