// The real zyn on the screen of a small laptop, with a window manager and without one.
#include "desktop.h"
#include "support/machine.h"

#include <gmock/gmock.h>

#include <regex>
#include <thread>

namespace
{

constexpr const char *canvas_title = "^ORBA/2 2.1 - C64";
constexpr const char *log_title = "^Orba/2 Logging$";
constexpr QSize screen_size{1024, 600};

// Blanks the screen, so that the whole canvas shows the border's colour: yellow once the program waits for keys, then
// the colour of the low bits of each key that the KERNAL hands out. Typed on the host, "2" turns it red and "5" green.
// Until its first picture the canvas is black, and a key typed while the machine starts up is the BASIC editor's.
byte_vector key_colours()
{
    return assemble_prg("lda #0\nsta $d011\nlda #7\nsta $d020\nloop jsr $ffe4\nbeq loop\nsta $d020\njmp loop");
}

struct small_desktop : testing::TestWithParam<bool> {
    test_folder folder;
    test_desktop desktop{folder, {.screen = screen_size, .window_manager = GetParam()}};
    std::optional<background_program> zyn;

    void start(const argument_list &options)
    {
        argument_list command = zyn_test_arguments(options);
        command.insert(command.begin(), built_program("zyn"));
        zyn.emplace(folder, command);
    }

    void TearDown() override
    {
        if (HasFailure())
            desktop.picture().save(
                QString{testing::UnitTest::GetInstance()->current_test_info()->name()}.replace('/', '_') + ".png");
        zyn->terminate();
        EXPECT_EQ(zyn->wait(), 0);
    }

    // Whether the screen shows the window there: a dialog is light, and nothing of the machine's is.
    bool shows_light(const QRect &place) const
    {
        const QImage picture = desktop.picture().copy(place);
        int light = 0;
        for (int y = 0; y < picture.height(); y++) {
            for (int x = 0; x < picture.width(); x++)
                light += picture.pixelColor(x, y).lightness() > 160;
        }
        return light > picture.width() * picture.height() / 2;
    }

    // How many rows of pixels hold some text, well inside the window's frame.
    int rows_of_text(const QRect &place) const
    {
        constexpr int inset = 10;
        const QImage picture = desktop.picture().copy(place.marginsRemoved({inset, inset, inset, inset}));
        int rows = 0;
        for (int y = 0; y < picture.height(); y++) {
            int dark = 0;
            for (int x = 0; x < picture.width(); x++)
                dark += picture.pixelColor(x, y).lightness() < 100;
            rows += dark > 0;
        }
        return rows;
    }

    std::string focused_title() const { return desktop.user({"getwindowfocus", "getwindowname"}); }

    // A place on the screen that neither the canvas nor the log covers.
    QPoint nowhere() const
    {
        const QRect canvas = desktop.place_of(desktop.user({"search", "--onlyvisible", "--name", canvas_title}));
        const QRect log = desktop.place_of(desktop.user({"search", "--onlyvisible", "--name", log_title}));
        for (const QPoint corner : {QPoint{screen_size.width() - 2, screen_size.height() - 2},
                                    QPoint{1, screen_size.height() - 2}, QPoint{screen_size.width() - 2, 1}}) {
            if (!canvas.contains(corner) && !log.contains(corner))
                return corner;
        }
        ADD_FAILURE() << "the windows cover every corner";
        return {};
    }

    bool shows_machine_at(QPoint place) const
    {
        const QColor pixel = desktop.picture().pixelColor(place);
        return pixel.blue() > pixel.red() + 40;
    }

    // Whether the middle of the canvas is yellow, red or green.
    bool canvas_turns(const std::string &canvas, Qt::GlobalColor color) const
    {
        const QColor pixel = desktop.picture().pixelColor(desktop.place_of(canvas).center());
        const int red = pixel.red(), green = pixel.green(), blue = pixel.blue();
        switch (color) {
        case Qt::red: return red > green + 20 && red > blue;
        case Qt::green: return green > red + 20 && green > blue;
        case Qt::yellow: return std::min(red, green) > blue + 60;
        default: return false;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(a, small_desktop, testing::Bool(),
                         [](const auto &info) { return info.param ? "with_window_manager" : "without_one"; });

// A machine without sound says so at once, and waits for the answer.
TEST_P(small_desktop, a_box_shows_above_the_canvas_that_came_later)
{
    start({"-sound", "-logfile", "log"});
    const std::string box = desktop.activate("^ORBA/2 Error$");
    ASSERT_FALSE(box.empty());
    ASSERT_TRUE(eventually([&] { return desktop.shows(canvas_title) && desktop.shows("^Orba/2 Logging$"); }));
    EXPECT_TRUE(eventually([&] { return shows_light(desktop.place_of(box)); }));
    EXPECT_THAT(folder.read_text("log"), testing::HasSubstr("Sound: initialization failed for device `dart'"));
}

TEST_P(small_desktop, the_file_dialogs_fit_the_screen)
{
    start({});
    for (const auto &[key, title] : {std::pair{"alt+F3", "^Open File$"}, std::pair{"alt+F2", "^Save as$"}}) {
        desktop.activate(canvas_title);
        desktop.user({"key", key});
        const std::string dialog = desktop.activate(title);
        ASSERT_FALSE(dialog.empty());
        const QRect place = desktop.place_of(dialog);
        EXPECT_TRUE(QRect({}, screen_size).contains(place))
            << title << " at " << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
        desktop.user({"key", "Escape"});
        EXPECT_TRUE(eventually([&] { return !desktop.shows(title); }));
    }
}

// Lines that go to a named file show in the log window all the same.
TEST_P(small_desktop, the_log_window_shows_a_named_log)
{
    start({"-logfile", "log"});
    ASSERT_TRUE(eventually([&] { return desktop.shows(canvas_title) && desktop.shows(log_title); }));
    const std::string log = desktop.user({"search", "--onlyvisible", "--name", log_title});
    // The banner alone is a few lines.
    EXPECT_TRUE(eventually([&] { return rows_of_text(desktop.place_of(log)) > 30; }));
    EXPECT_THAT(folder.read_text("log"), testing::HasSubstr("*** ORBA Version 2.1 ***"));
}

// Each window and box, opened from a key or from the menu, takes the keyboard, and gives it back to the canvas as it
// closes, wherever the pointer is.
TEST_P(small_desktop, every_window_takes_the_keyboard_and_gives_it_back)
{
    start({});
    // The log comes a moment after the canvas, without the keyboard. A window manager that puts it next in line for the
    // keyboard while a dialog is open would hand it the keyboard when the dialog closes, before the canvas asks for it.
    ASSERT_TRUE(eventually([&] { return desktop.shows(log_title); }));
    const std::string canvas = desktop.activate(canvas_title);
    ASSERT_FALSE(canvas.empty());
    // The steps that open a window; each but the last opens a menu, which the next waits for. The Help menu is the last
    // in the bar, to the left of the first.
    using steps = std::vector<argument_list>;
    const argument_list menu_bar{"mousemove", "--window", canvas, "15", "10", "click", "1"};
    const argument_list help_menu{"key", "Left"};
    const argument_list escape{"key", "Escape"};
    const struct {
        steps opening;
        const char *title;
        argument_list closing;
    } windows[] = {
        {{{"key", "alt+F3"}}, "^Open File$", escape},
        {{{"key", "alt+F2"}}, "^Save as$", escape},
        {{menu_bar, {"key", "Down", "Return"}}, "^Open File$", escape},
        {{{"key", "alt+d"}}, "^Drive Setup$", escape},
        {{{"key", "alt+j"}}, "^Joystick Setup$", escape},
        {{{"key", "alt+c"}}, "^Datasette Control$", escape},
        {{{"key", "alt+i"}}, "^Video Color Settings$", escape},
        {{{"key", "alt+r"}}, "^ORBA/2 Reset$", escape},
        {{{"key", "alt+w"}}, "^Resources$", escape},
        {{{"key", "alt+a"}}, "^About Orba/2$", escape},
        {{menu_bar, help_menu, {"key", "Down", "Return"}}, "^Orba/2 Help$", escape},
        {{menu_bar, help_menu, {"key", "Up", "Up", "Return"}}, "^Available Video Modes$", escape},
        {{{"key", "alt+m"}}, "^Monitor$", {"type", "x\r"}},
        {{{"key", "alt+l"}}, log_title, escape},
    };
    for (const auto &[opening, title, closing] : windows) {
        for (size_t step = 0; step + 1 < opening.size(); step++)
            ASSERT_FALSE(desktop.opens(opening[step]).empty()) << title;
        desktop.user(opening.back());
        EXPECT_TRUE(eventually([&] { return std::regex_search(focused_title(), std::regex{title}); })) << title;
        desktop.user({"mousemove", std::to_string(nowhere().x()), std::to_string(nowhere().y())});
        desktop.user(closing);
        EXPECT_TRUE(eventually([&] { return !desktop.shows(title); })) << title;
        EXPECT_TRUE(eventually([&] { return desktop.user({"getwindowfocus"}) == canvas; }))
            << title << ", and the keyboard is with " << desktop.user({"getwindowfocus"}) << " " << focused_title();
    }
}

// Once the box that says that there is no sound and the monitor have closed, the keys that the user types reach the
// machine, wherever the pointer is.
TEST_P(small_desktop, keys_reach_the_machine_after_the_sound_box_and_the_monitor)
{
    start({"-sound", folder.write("keys.prg", key_colours())});
    ASSERT_FALSE(desktop.activate("^ORBA/2 Error$").empty());
    ASSERT_TRUE(eventually([&] { return desktop.shows(canvas_title) && desktop.shows(log_title); }));
    const std::string canvas = desktop.user({"search", "--onlyvisible", "--name", canvas_title});
    desktop.user({"mousemove", std::to_string(nowhere().x()), std::to_string(nowhere().y()), "key", "Escape"});
    ASSERT_TRUE(eventually([&] { return canvas_turns(canvas, Qt::yellow); }));
    desktop.user({"type", "2"});
    EXPECT_TRUE(eventually([&] { return canvas_turns(canvas, Qt::red); }))
        << "the keyboard is with " << focused_title();

    desktop.activate(canvas_title);
    desktop.user({"key", "alt+m"});
    ASSERT_TRUE(eventually([&] { return focused_title() == "Monitor"; }));
    desktop.user({"mousemove", std::to_string(nowhere().x()), std::to_string(nowhere().y()), "type", "x\r"});
    ASSERT_TRUE(eventually([&] { return !desktop.shows("^Monitor$"); }));
    desktop.user({"type", "5"});
    EXPECT_TRUE(eventually([&] { return canvas_turns(canvas, Qt::green); }))
        << "the keyboard is with " << focused_title();
}

TEST_P(small_desktop, alt_home_fills_the_screen_and_gives_the_window_its_place_back)
{
    start({});
    const std::string canvas = desktop.activate(canvas_title);
    ASSERT_FALSE(canvas.empty());
    const QRect window = desktop.place_of(canvas);
    desktop.user({"key", "alt+Home"});
    EXPECT_TRUE(eventually([&] { return desktop.place_of(canvas) == QRect({}, screen_size); }));
    // The picture grows by whole steps and stands in the middle.
    const QSize size = screen_size;
    EXPECT_TRUE(eventually([&] {
        return shows_machine_at({size.width() / 2, size.height() / 10}) &&
               shows_machine_at({size.width() / 2, size.height() * 9 / 10}) &&
               shows_machine_at({size.width() / 5, size.height() / 2}) &&
               shows_machine_at({size.width() * 4 / 5, size.height() / 2});
    }));
    desktop.activate(canvas_title);
    desktop.user({"key", "alt+Home"});
    EXPECT_TRUE(eventually([&] { return desktop.place_of(canvas) == window; }));
}

TEST_P(small_desktop, the_title_says_that_the_machine_is_paused)
{
    start({});
    const std::string canvas = desktop.activate(canvas_title);
    ASSERT_FALSE(canvas.empty());
    const auto title = [&] { return desktop.user({"getwindowname", canvas}); };
    ASSERT_TRUE(eventually([&] { return title().find("fps") != std::string::npos; }));
    desktop.user({"key", "alt+p"});
    EXPECT_TRUE(eventually([&] { return title() == "ORBA/2 2.1 - C64 - Paused"; }));
    // The speed is shown every two seconds while the machine runs.
    std::this_thread::sleep_for(std::chrono::seconds{3});
    EXPECT_EQ(title(), "ORBA/2 2.1 - C64 - Paused");
    desktop.activate(canvas_title);
    desktop.user({"key", "alt+p"});
    EXPECT_TRUE(eventually([&] { return title().find("fps") != std::string::npos; }));
}

} // namespace
