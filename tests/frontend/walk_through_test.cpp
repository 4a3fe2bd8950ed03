// The real zyn on a real X server, used as a newcomer would use it.
#include "desktop.h"
#include "support/machine.h"

#include <QFontMetrics>
#include <gmock/gmock.h>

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
    byte_vector memory_after(const std::string &commands = {})
    {
        const std::string name = "ram" + std::to_string(folder.names().size());
        press(canvas_title, "alt+m");
        desktop.activate(monitor_title);
        // Slowly, for the window drops a line that arrives while the monitor is busy with the one before.
        desktop.user({"type", "--delay", "150", commands});
        type("bsave \"" + name + "\" 0 0 7ff\r");
        EXPECT_TRUE(eventually([&] { return folder.read(name).size() == 0x800; }));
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

    // Now and then Shift and its key arrive in the middle of the KERNAL's scan, as on the real machine. The line is
    // then typed again; a wrong translation would be wrong every time.
    ASSERT_TRUE(eventually([&] {
        desktop.user({"key", "shift+Home"});
        desktop.user({"type", "--delay", "100", "print \"hello, 64!\":rem @*(+)='$ "});
        return screen_text().find("PRINT \"HELLO, 64!\":REM @*(+)='$") != std::string::npos;
    }));

    // A menu left with Escape, even from its submenu, gives the keyboard back to the machine. The pointer rests on
    // "Detach Image from..." until that opens.
    desktop.user({"mousemove", "--window", canvas, "15", "10", "click", "1", "sleep", "0.5"});
    desktop.user({"mousemove", "--window", canvas, "60", "165", "sleep", "1", "key", "Escape", "sleep", "0.3", "key",
                  "Escape", "sleep", "0.3"});
    // The machine takes a key in four frames, more slowly than the line is typed, so the line is typed again only once
    // the machine has answered it: the rest of a copy still on its way would land in the next step.
    ASSERT_TRUE(eventually([&] {
        type("print \"ab\"+\"cd\"\r");
        std::string screen;
        return eventually([&] { return answered(screen = screen_text()); }) && screen.find("ABCD") != std::string::npos;
    }));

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

// Said on the terminal at once, and in a box once the canvas is there.
TEST_F(walk_through_in_real_time, a_keymap_that_cannot_be_loaded_at_the_start_is_reported_beside_the_canvas)
{
    start({"-logfile", "log", "-keymap", "missing.okm"});
    desktop.activate("^ORBA/2 Error$");
    EXPECT_TRUE(desktop.shows(canvas_title));
    press("^ORBA/2 Error$", "Return");
    press(canvas_title, "alt+F4");
    EXPECT_EQ(zyn->wait(), 0);
    const std::string said = "kbd: Error loading keymapfile `missing.okm': not found in the system folders.\n";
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

} // namespace
