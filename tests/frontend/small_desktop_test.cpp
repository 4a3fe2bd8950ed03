// The real zyn on the screen of a small laptop, with a window manager and without one.
#include "desktop.h"

#include <gmock/gmock.h>

namespace
{

constexpr const char *canvas_title = "^ORBA/2 2.1 - C64";
constexpr QSize screen_size{1024, 600};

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

} // namespace
