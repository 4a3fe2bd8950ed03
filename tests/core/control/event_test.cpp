/*
 * Records a machine session with scripted input and plays it back, checking that both runs end
 * with the same memory and picture. The recording runs in a child process, where a frame alarm
 * posts the scripted actions and queued monitor commands write the results to files. The playback
 * is a second machine started in the same folder, so the two meet only through files. The other
 * tests pass event lists straight through the writer and the reader, or start a playback whose end
 * snapshot cannot be used.
 */
#include "arch/os2/frontend.h"
#include "arch/os2/requests.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "core/control/event.h"
#include "core/control/event_list.h"
#include "core/control/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/startup/startup.h"
#include "media/bus/attach.h"
#include "media/datasette/tape.h"
#include "support/machine.h"

#include <gmock/gmock.h>

#include <deque>
#include <filesystem>
#include <map>

using namespace std::string_literals;
using testing::HasSubstr;

namespace
{

// Notes every change of the keyboard's and joystick 1's lines on the screen, and below it the very cycle. It counts
// its starts in $02 and stops about 70 frames after the last one.
const std::string input_logger = R"(
reset   sei
        inc $02
        lda #$1b
        sta $d011
        lda #$14
        sta $d018
        lda #$ff
        sta $dc02
        lda #$01
        sta $dc0e
        sta $d021
        lda #0
        sta $dc00
        sta $05
        sta $06
poll    lda $dc01
        cmp $04
        beq same
        sta $04
        ldx $03
        sta $0400,x
        lda $dc04
        sta $0500,x
        inc $03
same    inc $05
        bne poll
        inc $06
        bne poll
        STOP
)";

using script = std::map<int, std::function<void()>>; // what the user does, by frame

// Runs the machine in this process, which ends with it, and leaves the memory and the picture in files.
void record(const test_folder &folder, const script &actions)
{
    // The frame and monitor callbacks capture nothing, so what they share is static. The reference
    // is bound once per process, so one process can make one recording only.
    static const script &to_do = actions;
    static alarm_entry *next_frame;
    // Taking a line from an empty queue is undefined, so quit has to stay last and end the process
    // before a fifth line is asked for.
    static std::deque<std::string> commands{"bank ram", "bsave \"recorded.ram\" 0 0 ffff",
                                            "screenshot \"recorded.png\" 2", "quit"};

    // Names such as ./kernal, start.tap and recorded.ram are relative to the test folder.
    std::filesystem::current_path(folder.path());
    frontend.monitor_read_line = [](const std::string &) {
        const std::optional<std::string> command = commands.front();
        commands.pop_front();
        return command;
    };
    const auto on_frame = [](cpu_clock, void *) {
        static int frame = 0;
        // The count is raised before the lookup, so the first alarm is frame 1. The action is
        // posted as a request, not called from within the alarm.
        if (const auto action = to_do.find(++frame); action != to_do.end())
            emulation_request_post(action->second);
        // A PAL frame has 312 lines of 63 cycles, which makes 19656. The alarm has to be set anew
        // each time, or the script would end after its first frame.
        alarm_set(next_frame, maincpu_clock + 19656);
    };
    // The alarm is made in a posted request because main_program, which starts the machine, is
    // only called below.
    emulation_request_post([=] {
        next_frame = alarm_new(maincpu_alarm_context, "User", on_frame);
        alarm_set(next_frame, maincpu_clock);
    });
    main_program(zyn_test_arguments({"-kernal", "./kernal"}));
}

// The input gives the port values that the test expects: a key pulls bit 7 low (0x7f), its release
// brings back 0xff, fire pulls bit 4 low (0xef), and up, which replaces fire, bit 0 (0xfe). The
// images change in frame 14, before the milestone of frame 16, and the reset of frame 23 still
// falls within the recording.
script user_at_work(int start_mode)
{
    return {
        {1,
         [=] {
             resources_set_int("EventStartMode", start_mode);
             EXPECT_EQ(tape_image_attach(1, "start.tap"), 0);
         }},
        {2, event_recording_begin},
        {5, [] { keyboard_set_key(1, 7, true); }},
        {8, [] { keyboard_set_key(1, 7, false); }},
        {11, [] { joystick_set_port(1, joystick_fire); }},
        {14,
         [] {
             EXPECT_EQ(attach_disk_image(8, "disk.d64.gz"), 0);
             EXPECT_EQ(tape_image_attach(1, "later.tap"), 0);
         }},
        {16, event_milestone_save},
        {18, [] { joystick_set_port(1, joystick_up); }},
        {23, [] { machine_request_reset(reset_mode::soft); }},
        {26, [] { keyboard_set_key(2, 6, true); }},
        {30, event_recording_end},
    };
}

// Sends the nodes through their snapshot form and back, and gives no list if the reader refuses
// them. The 1000 is the number of cycles to a second, which keeps the clocks in the tests small.
std::optional<event_list> read_history(const std::vector<event_node> &nodes)
{
    snapshot file;
    snapshot_module written = snapshot_module_create(file, "EVENT", 0, 0);
    event_list_write({nodes}, written);
    snapshot_module module{.fields = byte_reader{written.written}};
    return event_list_read(module, 1000);
}

} // namespace

TEST(event_history, plays_back_to_the_same_memory_and_picture)
{
    script second_thoughts = user_at_work(0);
    // Frame 21 goes back to the milestone of frame 16 and so takes back the joystick's move of
    // frame 18. That is why 0xfe is missing from the lines of this case.
    second_thoughts[21] = event_milestone_restore;

    const std::pair<script, byte_vector> cases[] = {
        {user_at_work(0), {0xff, 0x7f, 0xff, 0xef, 0xfe}},
        {user_at_work(2), {0xff, 0x7f, 0xff, 0xef, 0xfe}},
        {second_thoughts, {0xff, 0x7f, 0xff, 0xef}},
    };
    for (const auto &[actions, lines_seen] : cases) {
        const test_folder folder;
        folder.write("kernal", assemble_rom(input_logger, 0xe000, 0x2000));
        folder.write("file", byte_vector{0x00, 0x40, 42});
        // The bytes \xe8\3 are 1000, low byte first, and match the 1000 pulses that follow. The s
        // suffix keeps the zero bytes in the string.
        const std::string tape = "C64-TAPE-RAW\1\0\0\0\xe8\3\0\0"s + std::string(1000, '0');
        folder.write("start.tap", tape);
        folder.write("later.tap", tape);
        run_tarvo(folder, {"-format", "test,ab", "d64", "disk.d64", "-write", "file"});
        run_program(folder, {"gzip", "disk.d64"});
        // The machine ends its process, so it runs in a child, where the static state of record()
        // starts afresh for each case.
        EXPECT_EXIT(record(folder, actions), testing::ExitedWithCode(0), "");

        // The history carries the disk.
        std::filesystem::remove(folder.path("disk.d64.gz"));
        // With a temporary folder of its own, whatever the playback leaves behind can be seen.
        const test_folder temporary;
        const machine_result played = run_machine(folder, {{"-kernal", "./kernal", "-playback"},
                                                           "screenshot \"played.png\" 2\nload \"FILE\" 8",
                                                           {"TMPDIR=" + temporary.path()}});
        // The copies of the tape in the start snapshot and of the carried images go.
        EXPECT_THAT(temporary.names(), testing::IsEmpty());

        byte_vector recorded = folder.read("recorded.ram");
        ASSERT_EQ(recorded.size(), played.ram.size());
        // The monitor's load after the playback puts 42 at $4000, which the recorded run never
        // did. Setting that byte here lets the whole memory be compared.
        recorded[0x4000] = 42;
        EXPECT_TRUE(played.ram == recorded);
        EXPECT_EQ(played.bytes(0x0400, lines_seen.size()), lines_seen);
        // The soft reset of frame 23 keeps the memory, so the logger's count of its starts goes on
        // from 1 to 2.
        EXPECT_EQ(played.ram[0x02], 2);
        // Two empty pictures would be equal as well, so the comparison below needs this check.
        EXPECT_FALSE(folder.read("played.png").empty());
        EXPECT_TRUE(folder.read("played.png") == folder.read("recorded.png"));
    }
}

TEST(event_history, a_missing_one_is_reported_and_the_machine_runs_on)
{
    // What stands in the place of end.osf when the playback starts.
    enum class made { nothing, folder, text };
    const struct {
        made end_snapshot;
        const char *reason;
    } cases[] = {
        {made::nothing, "No such file or directory."},
        {made::folder, "Is a directory."},
        {made::text, "It is no snapshot."},
    };
    for (const auto &[end_snapshot, reason] : cases) {
        const test_folder folder;
        if (end_snapshot == made::folder)
            std::filesystem::create_directory(folder.path("end.osf"));
        if (end_snapshot == made::text)
            folder.write("end.osf", "junk\n");
        EXPECT_THAT(run_as_kernal(folder, "nop\n STOP", {{"-playback"}}).err,
                    HasSubstr(std::string("Could not open end snapshot file ./end.osf. ") + reason));
    }
}

TEST(event_history, is_read_with_a_timestamp_for_each_second)
{
    using enum event_type;
    // From the start at 100, with 1000 cycles to a second, marks fall at 1100 and 2100. The next
    // would fall at 3100, where the history ends, and is not added.
    const std::optional<event_list> list = read_history(
        {{initial, 100, {0, 0}}, {joystick_values, 600, {1, 2, 3}}, {joystick_values, 2600, {1, 2, 3}}, {end, 3100}});
    ASSERT_TRUE(list);

    std::vector<cpu_clock> clocks;
    for (const event_node &node : list->nodes)
        clocks.push_back(node.clock);
    // Four nodes become seven: besides the two marks, a second node stands at 100, which the total
    // of 2 leaves out.
    EXPECT_THAT(clocks, testing::ElementsAre(100, 100, 600, 1100, 2100, 2600, 3100));
    EXPECT_EQ(list->timestamp_total, 2U);
}

TEST(event_history, records_that_do_not_fit_their_type_are_refused)
{
    using enum event_type;
    // Each history holds a single record. The joystick has two bytes here against three in the
    // accepted list above, and the initial record has none against two.
    const event_node cases[] = {
        {keyboard_matrix, 1, byte_vector(63)},
        {joystick_values, 1, {1, 2}},
        {datasette, 1, {7, 0, 0, 0}},
        {reset, 1, {2, 0, 0, 0}},
        {initial, 1},
        {attach_disk, 1, {8, 'x'}},
        {attach_image, 1, {8, 0, 0, 1}},
        {clock_overflow, 0xffffffff},
    };
    for (const event_node &node : cases)
        EXPECT_FALSE(read_history({node})) << int(node.type);
}
