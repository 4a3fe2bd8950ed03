// The real zyn on a real X server, used as a newcomer would use it.
#include "desktop.h"
#include "support/machine.h"

#include <QFontMetrics>
#include <charconv>
#include <gmock/gmock.h>
#include <map>
#include <sstream>
#include <thread>

namespace
{

using testing::HasSubstr;
using testing::Not;

constexpr const char *canvas_title = "^ORBA/2 2.1 - C64";
constexpr const char *monitor_title = "^Monitor$";
constexpr const char *log_title = "^Orba/2 Logging$";
constexpr int red = 2;
constexpr int green = 5;
constexpr size_t screen_address = 0x400;
constexpr size_t screen_cells = 40 * 25;

// Blanks the screen in one colour, and counts at $FB.
byte_vector color_program(int color)
{
    return assemble_prg("sei\nlda #0\nsta $d011\nlda #" + std::to_string(color) +
                        "\nsta $d020\nloop inc $fb\njmp loop");
}

std::string hex(unsigned value)
{
    char digits[8];
    return {digits, std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr};
}

// Stores every key that the KERNAL hands out from $2000 on, at the end pointer in $FB, on a screen that turns from
// green to red when the pound key comes, which the host types with its backslash key.
constexpr unsigned logged_keys = 0x2000, logger_end = 0xfb;
constexpr char last_key = '\\';
byte_vector key_logger()
{
    return assemble_prg("lda #0\nsta $d011\nlda #" + std::to_string(green) +
                        "\nsta $d020\nlda #0\nsta $fb\nlda #$20\nsta $fc\n"
                        "loop jsr $ffe4\nbeq loop\nldy #0\nsta ($fb),y\ninc $fb\nbne same_page\ninc $fc\n"
                        "same_page cmp #$5c\nbne loop\nlda #" +
                        std::to_string(red) + "\nsta $d020\njmp loop");
}

// What the KERNAL hands out for a character typed on a US keyboard. A letter without Shift is a capital, one with
// Shift a graphics character, which has two codes: the logger's are made the same as these. The other characters
// typed here have their ASCII codes.
constexpr uint8_t first_graphic_letter = 0xc1, first_other_graphic_letter = 0x61;
byte_vector petscii_of(const std::string &typed)
{
    byte_vector codes;
    for (const char c : typed)
        codes.push_back(uint8_t(c >= 'a' && c <= 'z'   ? c - 'a' + 'A'
                                : c >= 'A' && c <= 'Z' ? c - 'A' + first_graphic_letter
                                                       : c));
    return codes;
}

// Lines of mixed keys: with Shift and without, and some whose C64 key has Shift where the host's has none, or the
// other way round.
std::string long_lines(int count)
{
    const std::string keys = "print \"Ab\"+'cd' (1+2)*3=[x];y:q?!@#$%&/z,w.v-u0ALL RIGHT 98765";
    std::string lines;
    for (int line = 0; line < count; line++)
        lines += keys.substr(size_t(line) % 11) + keys.substr(0, size_t(line) % 11) + "\r";
    return lines;
}

struct walk_through_in_real_time : testing::Test {
    test_folder folder;
    test_desktop desktop{folder};
    std::optional<background_program> zyn;
    std::string canvas;

    void start(const argument_list &options)
    {
        argument_list command = zyn_test_arguments(options);
        command.insert(command.begin(), built_program("zyn"));
        zyn.emplace(folder, command);
    }

    void TearDown() override
    {
        EXPECT_THAT(folder.read_text("zyn.out"), Not(HasSubstr("Sanitizer")));
        if (HasFailure())
            desktop.picture().save(QString{test_name()} + ".png");
    }

    static const char *test_name() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

    void press(const std::string &title, const std::string &key)
    {
        desktop.activate(title);
        desktop.user({"key", key});
    }

    void type(const std::string &text) { desktop.user({"type", "--delay", "30", text}); }

    // Has the monitor run the commands and save the memory, and closes its window.
    byte_vector memory_after(const std::string &commands = {}, unsigned first = 0, unsigned last = 0x7ff)
    {
        const std::string name = "ram" + std::to_string(folder.names().size());
        press(canvas_title, "alt+m");
        desktop.activate(monitor_title);
        // Slowly, for the window drops a line that arrives while the monitor is busy with the one before.
        desktop.user({"type", "--delay", "150", commands});
        type("bsave \"" + name + "\" 0 " + hex(first) + " " + hex(last) + "\r");
        EXPECT_TRUE(eventually([&] { return folder.read(name).size() == last - first + 1; }));
        press(monitor_title, "alt+F4");
        EXPECT_TRUE(eventually([&] { return !desktop.shows(monitor_title); }));
        desktop.activate(canvas_title);
        return folder.read(name);
    }

    std::string screen_text()
    {
        const byte_vector memory = memory_after();
        std::string screen;
        for (size_t address = screen_address; address < screen_address + screen_cells; address++)
            screen += char(memory[address] < ' ' ? memory[address] + '@' : memory[address]);
        return screen;
    }

    // Whether BASIC has answered the last command on the screen and nothing has been typed since: the cursor alone
    // follows the prompt.
    static bool answered(const std::string &screen)
    {
        const size_t command = screen.rfind("PRINT");
        const size_t ready = screen.find("READY.", command == std::string::npos ? 0 : command);
        return ready != std::string::npos && screen.find_first_not_of(" \xa0", ready + 6) == std::string::npos;
    }

    bool turns(int color, QPoint place)
    {
        const QColor pixel = desktop.picture().pixelColor(place);
        const int lead = color == red ? pixel.red() - pixel.green() : pixel.green() - pixel.red();
        return lead > 20 && pixel.blue() < std::max(pixel.red(), pixel.green());
    }

    QPoint canvas_center() { return desktop.place_of(canvas).center(); }

    // Line by line, in the characters typed; a code that none of them gives is a tilde.
    static void expect_lines(const byte_vector &logged, const std::string &typed)
    {
        std::map<uint8_t, char> typed_as;
        for (const char c : typed)
            typed_as[petscii_of(std::string(1, c))[0]] = c;
        std::string seen;
        for (const uint8_t code : logged)
            seen += typed_as.contains(code) ? typed_as[code] : '~';

        std::istringstream seen_lines{seen}, typed_lines{typed};
        std::string seen_line, typed_line;
        for (int line = 1; std::getline(typed_lines, typed_line, '\r'); line++) {
            std::getline(seen_lines, seen_line, '\r');
            EXPECT_EQ(seen_line, typed_line) << "line " << line;
            seen_line.clear();
        }
        EXPECT_EQ(seen.size(), typed.size());
    }

    // Has the logger take the keys, which end with the last key, and returns what it has stored when that has come,
    // or after a few minutes.
    byte_vector keys_logged(const argument_list &options, const std::function<void()> &typing)
    {
        start(joined(options, {folder.write("keys.prg", key_logger())}));
        canvas = desktop.activate(canvas_title);
        EXPECT_TRUE(eventually([&] { return turns(green, canvas_center()); }));
        typing();
        desktop.user({"type", std::string(1, last_key)});
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes{4};
             !turns(red, canvas_center()) && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(std::chrono::seconds{1});

        const unsigned last = 0xcfff;
        const byte_vector memory = memory_after({}, 0, last);
        if (memory.size() != last + 1)
            return {};
        const unsigned end = memory[logger_end] | memory[logger_end + 1] << 8;
        byte_vector keys{memory.begin() + logged_keys, memory.begin() + std::clamp(end, logged_keys, last)};
        for (uint8_t &code : keys) {
            if (code >= first_other_graphic_letter && code < first_other_graphic_letter + 26)
                code = uint8_t(code - first_other_graphic_letter + first_graphic_letter);
        }
        return keys;
    }
};

TEST_F(walk_through_in_real_time, a_newcomer_types_loads_debugs_saves_and_leaves)
{
    folder.write("red", color_program(red));
    const std::string dropped = folder.write("green.prg", color_program(green));
    ASSERT_EQ(run_tarvo(folder, {"-format", "game,01", "d64", "game.d64", "-write", "red"}).status, 0);
    start({"+warp", "-reu", "-reuimage", "reu.bin"});

    // The canvas has the keyboard without a click, though the log is open too.
    ASSERT_TRUE(eventually([&] { return desktop.user({"getactivewindow", "getwindowname"}).ends_with("fps "); }));
    canvas = desktop.activate(canvas_title);
    ASSERT_TRUE(eventually([&] { return screen_text().find("READY.") != std::string::npos; }));

    // Shift and its key come whole, however quickly the host sends them.
    desktop.user({"key", "shift+Home"});
    desktop.user({"type", "--delay", "100", "print \"hello, 64!\":rem @*(+)='$\r"});
    std::string screen;
    ASSERT_TRUE(eventually([&] { return answered(screen = screen_text()); }));
    ASSERT_THAT(screen, HasSubstr("PRINT \"HELLO, 64!\":REM @*(+)='$"));

    // A menu left with Escape, even from its submenu, gives the keyboard back to the machine. The pointer rests on
    // "Detach Image from..." until that opens.
    const std::string menu = desktop.opens({"mousemove", "--window", canvas, "15", "10", "click", "1"});
    const std::string submenu = desktop.opens({"mousemove", "--window", canvas, "60", "165"});
    ASSERT_TRUE(desktop.closes({"key", "Escape"}, submenu));
    ASSERT_TRUE(desktop.closes({"key", "Escape"}, menu));
    type("print \"ab\"+\"cd\"\r");
    ASSERT_TRUE(eventually([&] { return answered(screen = screen_text()); }));
    ASSERT_THAT(screen, HasSubstr("ABCD"));

    press(canvas_title, "alt+F3");
    desktop.activate("^Open File$");
    type("game.d64");
    desktop.user({"key", "alt+a"});
    ASSERT_TRUE(eventually([&] { return turns(red, canvas_center()); }));

    ASSERT_TRUE(desktop.drop(dropped, canvas_center(), [&] { return turns(green, canvas_center()); }));

    // Two steps are one turn of the loop. Closing the monitor lets it run on.
    const byte_vector stepped = memory_after("> fb 41\rstep\rstep\r");
    ASSERT_EQ(stepped.at(0xfb), 0x42);
    ASSERT_TRUE(eventually([&] { return memory_after().at(0xfb) != 0x42; }));

    const QRect window = desktop.place_of(canvas);
    press(canvas_title, "alt+Home");
    ASSERT_TRUE(eventually([&] { return turns(green, {100, 100}) && turns(green, {1500, 1100}); }));
    press(canvas_title, "alt+Home");
    ASSERT_TRUE(eventually([&] { return desktop.place_of(canvas) == window; }));

    press(canvas_title, "alt+p");
    for (const std::string name : {"first", "second"}) {
        press(canvas_title, "alt+F2");
        desktop.activate("^Save as$");
        desktop.user({"key", "alt+f", "Down", "alt+n"});
        type(name + "\r");
        ASSERT_TRUE(eventually([&] { return !desktop.shows("^Save as$"); }));
    }
    EXPECT_GT(folder.read("first.osf").size(), 0x10000U);
    EXPECT_TRUE(folder.read("first.osf") == folder.read("second.osf")) << "the machine ran on";

    press(canvas_title, "alt+F4");
    EXPECT_EQ(zyn->wait(), 0);
    EXPECT_EQ(folder.read("reu.bin").size(), 512U * 1024);
}

TEST_F(walk_through_in_real_time, the_log_opens_beside_the_canvas_and_takes_the_keyboard_only_when_asked)
{
    const auto active_title = [&] { return desktop.user({"getactivewindow", "getwindowname"}); };
    start({"+warp"});
    ASSERT_TRUE(eventually([&] { return desktop.shows(log_title); }));
    EXPECT_THAT(active_title(), testing::ContainsRegex(canvas_title));
    const auto place = [&](const char *title) {
        return desktop.place_of(desktop.user({"search", "--onlyvisible", "--name", title}));
    };
    EXPECT_FALSE(place(log_title).intersects(place(canvas_title)));

    desktop.user({"key", "alt+l"});
    ASSERT_TRUE(eventually([&] { return active_title().ends_with("Logging"); }));
    desktop.user({"key", "Escape"});
    EXPECT_TRUE(eventually([&] { return !desktop.shows(log_title); }));
    EXPECT_TRUE(desktop.shows(canvas_title));
}

TEST_F(walk_through_in_real_time, nothing_that_waits_for_the_user_holds_up_the_end)
{
    const std::pair<const char *, const char *> waits[] = {
        {"alt+w", "^Resources$"}, {"alt+m", monitor_title}, {"alt+r", "Reset$"}, {"alt+F3", "^Open File$"}};
    for (const auto &[key, title] : waits) {
        start({"-logfile", "log"});
        press(canvas_title, key);
        desktop.activate(title);
        if (key == waits[0].first)
            press(canvas_title, "alt+F4");
        else
            zyn->terminate();
        EXPECT_EQ(zyn->wait(), 0) << title;
        EXPECT_THAT(folder.read_text("log"), HasSubstr("Exiting...")) << title;
    }
}

TEST_F(walk_through_in_real_time, a_configuration_with_a_bad_line_is_reported_beside_the_canvas)
{
    const char *box_title = "^ORBA/2 Configuration$";
    folder.write("orba2.cfg", "[C64]\nSpeed=50\nnonsense\n");
    start({"-logfile", "log"});
    desktop.activate(box_title);
    EXPECT_TRUE(desktop.shows(canvas_title));
    press(box_title, "Return");
    EXPECT_TRUE(eventually([&] { return !desktop.shows(box_title); }));
    press(canvas_title, "alt+F4");
    EXPECT_EQ(zyn->wait(), 0);
    for (const char *file : {"zyn.out", "log"})
        EXPECT_THAT(folder.read_text(file), HasSubstr("orba2.cfg: Invalid resource specification at line 3.")) << file;
}

// The box that the start shows has the keyboard, so that Return and Escape answer it and do not go to the machine.
TEST_F(walk_through_in_real_time, the_box_shown_at_the_start_has_the_keyboard)
{
    const std::string box_title = "ORBA/2 Configuration";
    folder.write("orba2.cfg", "[C64]\nnonsense\n");
    start({"-logfile", "log"});
    EXPECT_TRUE(eventually([&] {
        return desktop.shows("^" + box_title + "$") && desktop.user({"getwindowfocus", "getwindowname"}) == box_title;
    })) << "the keyboard is with "
        << desktop.user({"getwindowfocus", "getwindowname"});
    desktop.user({"key", "Escape"});
    EXPECT_TRUE(eventually([&] { return !desktop.shows("^" + box_title + "$"); }));
    press(canvas_title, "alt+F4");
    EXPECT_EQ(zyn->wait(), 0);
}

// Said on the terminal at once, and in a box once the canvas is there.
TEST_F(walk_through_in_real_time, a_keymap_that_cannot_be_loaded_at_the_start_is_reported_beside_the_canvas)
{
    start({"-logfile", "log", "-keymap", "missing.okm"});
    desktop.activate("^ORBA/2 Error$");
    EXPECT_TRUE(desktop.shows(canvas_title));
    press("^ORBA/2 Error$", "Return");
    press(canvas_title, "alt+F4");
    EXPECT_EQ(zyn->wait(), 0);
    const std::string said = "kbd: Error loading keymapfile `missing.okm'. Not found in the system folders.\n";
    const std::string terminal = folder.read_text("zyn.out");
    EXPECT_THAT(terminal, HasSubstr(said));
    EXPECT_EQ(terminal.find(said, terminal.find(said) + 1), std::string::npos);
}

TEST_F(walk_through_in_real_time, an_image_that_cannot_be_written_back_at_the_end_is_reported_in_a_box)
{
    const std::string image = folder.write("geo.bin", byte_vector(512 * 1024));
    const file_size_limit full_disk{64 * 1024};
    start({"-logfile", "log", "-georam", "-georamimage", image});
    press(canvas_title, "alt+F4");
    press("^ORBA/2 Error$", "Return");
    EXPECT_EQ(zyn->wait(), 1);
    EXPECT_THAT(folder.read_text("zyn.out"), HasSubstr("Cannot write the GEORAM image " + image + ": what the RAM"));
}

// Said as soon as the machine is up, and again at the end, when the RAM cannot be written either.
TEST_F(walk_through_in_real_time, an_image_that_cannot_be_created_is_reported_in_a_box_at_once)
{
    const char *box_title = "^ORBA/2 Error$";
    const std::string image = folder.path("new.bin");
    const file_size_limit full_disk{64 * 1024};
    start({"-logfile", "log", "-reu", "-reusize", "16384", "-reuimage", image});
    press(box_title, "Return");
    EXPECT_TRUE(eventually([&] { return !desktop.shows(box_title); }));
    EXPECT_THAT(folder.read_text("zyn.out"), HasSubstr("Cannot create the REU image " + image + ": File too large."));
    press(canvas_title, "alt+F4");
    press(box_title, "Return");
    EXPECT_EQ(zyn->wait(), 1);
    EXPECT_THAT(folder.read_text("zyn.out"), HasSubstr("Cannot write the REU image " + image + ": what the RAM"));
}

TEST_F(walk_through_in_real_time, help_and_a_bad_option_end_with_their_status)
{
    start({"-help"});
    desktop.activate("Options$");
    // The terminal has the list while the window is open.
    EXPECT_THAT(folder.read_text("zyn.out"), HasSubstr("-joydev1"));
    press("Options$", "Escape");
    EXPECT_EQ(zyn->wait(), 0);

    // One box says what is wrong and that the start is given up, under the whole of its title: the window manager
    // puts the icon and three buttons beside it, each about as wide as the title bar is high.
    start({"-nonsense"});
    const std::string box = desktop.activate("Startup Error$");
    QFont title_font = QApplication::font();
    title_font.setBold(true);
    const int title_bar = desktop.frame().top();
    EXPECT_GE(desktop.place_of(box).width(),
              QFontMetrics{title_font}.horizontalAdvance("ORBA/2 Startup Error") + 4 * title_bar);
    press("Startup Error$", "Return");
    EXPECT_EQ(zyn->wait(), 255);
    EXPECT_THAT(folder.read_text("zyn.out"), HasSubstr("Unknown option '-nonsense'.\nError parsing command-line"));

    start({"stray", "arguments"});
    press("Startup Error$", "Return");
    EXPECT_EQ(zyn->wait(), 255);

    start({"missing.d64"});
    press("^ORBA/2 Error$", "Return");
    press(canvas_title, "alt+F4");
    EXPECT_EQ(zyn->wait(), 0);
}

// The machine's own speed, and warp mode, in which the host's keys come as they do at 100 %.
struct machine_pace {
    const char *name;
    argument_list options;
    int long_lines;
};

void PrintTo(const machine_pace &pace, std::ostream *out)
{
    *out << pace.name;
}

struct keys_in_real_time : walk_through_in_real_time, testing::WithParamInterface<machine_pace> {
};

INSTANTIATE_TEST_SUITE_P(at, keys_in_real_time,
                         testing::Values(machine_pace{"the_real_speed", {"+warp"}, 10},
                                         machine_pace{"warp", {"-warp"}, 50}),
                         [](const auto &info) { return std::string{info.param.name}; });

// However fast they come, the keys reach the program one by one, each with the Shift it was typed with.
TEST_P(keys_in_real_time, long_lines_typed_at_xdotools_fastest_arrive_whole)
{
    const std::string lines = long_lines(GetParam().long_lines);
    const byte_vector logged = keys_logged(GetParam().options, [&] { desktop.user({"type", "--delay", "0", lines}); });
    expect_lines(logged, lines + last_key);
}

// The KERNAL repeats a key that is held for a second, as often in warp mode as at the real speed, and a key typed at a
// typist's pace comes once.
TEST_P(keys_in_real_time, a_held_key_repeats_and_a_typed_one_does_not)
{
    const byte_vector logged = keys_logged(GetParam().options, [&] {
        desktop.user({"keydown", "space", "sleep", "1", "keyup", "space"});
        desktop.user({"type", "--delay", "150", "print 64"});
    });
    const auto spaces = size_t(std::ranges::find_if(logged, [](uint8_t code) { return code != ' '; }) - logged.begin());
    EXPECT_GE(spaces, 5U);
    EXPECT_LE(spaces, 20U);
    expect_lines(byte_vector{logged.begin() + ptrdiff_t(spaces), logged.end()}, std::string{"print 64"} + last_key);
}

} // namespace
