// The SID player's window, in front of a machine that plays a tune on its own thread, and the log's window.
#include "frontend/qt/player_window.h"

#include "arch/os2/frontend.h"
#include "arch/os2/meloui.h"
#include "arch/os2/vsync_os2.h"
#include "c64/memory.h"
#include "core/startup/startup.h"
#include "core/ui.h"
#include "core/util.h"
#include "frontend/application.h"
#include "frontend/qt/log_window.h"
#include "frontend/qt/widgets.h"
#include "support/own_process.h"
#include "support/programs.h"

#include <QtTest>
#include <QtWidgets>
#include <gmock/gmock.h>

#include <thread>

namespace
{

constexpr unsigned tune_index_address = 0xc123;

std::atomic<bool> machine_ended;

bool eventually(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 60'000);
}

// An NTSC tune for the 8580, which notes the index that it is started with.
byte_vector tune_file(std::string_view name, uint16_t tunes, uint16_t start_tune)
{
    byte_vector file{'P', 'S', 'I', 'D', 0, 2};
    file.resize(124);
    util_store_be_word(&file[12], 0x1003);
    util_store_be_word(&file[14], tunes);
    util_store_be_word(&file[16], start_tune);
    std::ranges::copy(name, &file[22]);
    std::ranges::copy(std::string_view{"J\xf6rg"}, &file[54]);
    std::ranges::copy(std::string_view{"1987 <?>"}, &file[86]);
    util_store_be_word(&file[118], 0x28);
    file.insert(file.end(), {0x00, 0x10, 0x8d, tune_index_address & 0xff, tune_index_address >> 8, 0x60});
    return file;
}

bool player_shows(const QString &text)
{
    return eventually([&] {
        QStringList texts;
        for (const QLabel *label : main_window() ? main_window()->findChildren<QLabel *>() : QList<QLabel *>{})
            texts.push_back(label->text().remove('&'));
        return texts.join(' ').contains(text);
    });
}

bool machine_plays(int tune)
{
    return eventually([&] { return window_request_run([] { return c64_ram[tune_index_address]; }) == tune - 1; });
}

TEST(player, shows_its_tune_changes_it_takes_a_dropped_one_and_ends_the_program)
{
    // A process can start one machine only.
    in_own_process([] {
        const test_folder folder;
        const test_application application;
        player_window_install();
        // The emulation thread would go on to end the process.
        frontend.release = [] {
            machine_ended = true;
            for (;;)
                pause();
        };
        const std::string first = folder.write("first.sid", tune_file("First", 3, 2));
        std::thread{[&] { archdep_exit(main_program({"-melo", "-sounddev", "dummy", first})); }}.detach();

        EXPECT_TRUE(player_shows("Tune: 2 of 3"));
        EXPECT_TRUE(player_shows("First Jörg 1987 <?> Synchronization: NTSC Interrupt: VICII SID-Chip: MOS8580"));
        EXPECT_TRUE(machine_plays(2));
        QWidget *window = main_window();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->findChild<QMenuBar *>()->actions().size(), 2);

        // The second step up would pass the last tune.
        auto *spin = window->findChild<QSpinBox *>();
        QTest::keyClick(spin, Qt::Key_Up);
        QTest::keyClick(spin, Qt::Key_Up);
        EXPECT_TRUE(player_shows("Tune: 3 of 3"));
        EXPECT_TRUE(machine_plays(3));
        // The dummy device takes any amount of sound, and yet the tune keeps its pace.
        const QRegularExpression speed{"Player - ([0-9]+)%$"};
        EXPECT_TRUE(eventually([&] { return speed.match(window->windowTitle()).hasMatch(); }));
        EXPECT_LE(speed.match(window->windowTitle()).captured(1).toInt(), 110);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path_to_qt(folder.write("second.sid", tune_file("Second", 120, 100))))});
        QDragEnterEvent enter{{}, Qt::CopyAction, &data, Qt::LeftButton, {}};
        QDropEvent drop{{}, Qt::CopyAction, &data, Qt::LeftButton, {}};
        QApplication::sendEvent(window, &enter);
        QApplication::sendEvent(window, &drop);
        EXPECT_TRUE(player_shows("Second"));
        EXPECT_TRUE(player_shows("Tune: - of -"));
        EXPECT_TRUE(machine_plays(100));
        EXPECT_EQ(spin->value(), 100);

        window->findChild<QPushButton *>()->click();
        EXPECT_TRUE(eventually([] { return machine_ended.load(); }));
        delete window;
    });
}

std::vector<std::string> startup_boxes;

// With a window too, the player that cannot start without its tune says why in a box.
TEST(player, a_tune_that_cannot_be_played_is_named_with_the_reason_in_a_box)
{
    in_own_process([] {
        const test_folder folder;
        const test_application application;
        player_window_install();
        frontend.show_startup_error = [](const message_box &box) { startup_boxes.push_back(box.text); };
        const std::string tune = folder.write("tune.sid", "junk");
        std::atomic<int> result = 0;
        std::thread machine{[&] {
            result = main_program({"-melo", "-sounddev", "dummy", "-logfile", folder.path("z.log"), tune});
        }};
        EXPECT_TRUE(eventually([&] { return result != 0; }));
        machine.join();
        EXPECT_EQ(result, -1);
        EXPECT_THAT(startup_boxes, testing::ElementsAre("`" + tune +
                                                        "' is not a valid PSID file. It begins with neither PSID nor "
                                                        "RSID.\n"));
    });
}

TEST(player, the_clock_ends_before_ten_minutes)
{
    for (const auto &[seconds, text] : {std::pair{0, "00:00"}, {61, "01:01"}, {599, "09:59"}, {600, "--:--"}}) {
        meloui_display_time(seconds);
        EXPECT_EQ(meloui_take_display().time, text);
    }
}

TEST(log_window, a_flood_waits_for_nobody_and_leaves_its_last_lines)
{
    const test_application application;
    log_window_install();
    log_window_activate();
    const std::unique_ptr<QWidget> window{QApplication::topLevelWidgets().front()};
    const auto *text = window->findChild<QPlainTextEdit *>();

    for (const std::string flood : {"first ", "second "}) {
        std::thread{[&] {
            for (int line = 1; line <= 100'000; line++)
                frontend.log_window_append(flood + std::to_string(line));
        }}.join();
        EXPECT_TRUE(eventually([&] { return text->toPlainText().toStdString().ends_with(flood + "100000"); }));
        EXPECT_EQ(text->document()->firstBlock().text().toStdString(), flood + "99001");
        EXPECT_EQ(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());
    }
}

} // namespace
