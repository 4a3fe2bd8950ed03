// The monitor window, in front of a machine that runs on its own thread.
#include "frontend/qt/monitor_window.h"

#include "arch/os2/menu_commands.h"
#include "arch/os2/monitor_views.h"
#include "c64/memory.h"
#include "frontend/running_machine.h"

#include <QtWidgets>
#include <gmock/gmock.h>

namespace
{

using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::StartsWith;

// Stopped before a loop at $C000: INX, INC $FB, JMP $C000.
class monitor_window_test : public running_machine
{
protected:
    void prepare() override
    {
        monitor_window_install();
        start_machine({"+truedrive"});
        menu_enter_monitor();
        ASSERT_TRUE(eventually([&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                window = widget->windowTitle() == "Monitor" ? widget : window;
            return window != nullptr;
        }));
        await_prompt();
        for (const char *line : {"> c000 78 e8 e6 fb 4c 01 c0", "> fb 0", "al c001 .loop", "r pc=c000", "z", "r x=0"})
            enter(line);
    }

    QString output() const { return window->findChild<QPlainTextEdit *>()->toPlainText(); }

    void await_prompt() const
    {
        EXPECT_TRUE(eventually([&] { return output().endsWith(") "); })) << qPrintable(output());
        settle();
    }

    void type(const char *line) const
    {
        QTest::keyClicks(window->focusWidget(), line);
        QTest::keyClick(window->focusWidget(), Qt::Key_Return);
    }

    void enter(const char *line) const
    {
        const QString before = output() + line;
        type(line);
        EXPECT_TRUE(eventually([&] { return output().size() > before.size(); }));
        await_prompt();
    }

    void choose(const QString &text, int occurrence = 0) const
    {
        for (QAction *action : window->findChildren<QAction *>()) {
            if (action->text().remove('&') == text && occurrence-- == 0)
                return action->trigger();
        }
        ADD_FAILURE() << "no item " << qPrintable(text);
    }

    QListWidget &view(const QString &title) const
    {
        const QList<QListWidget *> lists = window->findChildren<QListWidget *>();
        return **std::ranges::find(lists, title, &QWidget::accessibleName);
    }

    std::vector<std::string> lines(const QString &title) const
    {
        std::vector<std::string> texts;
        for (const QListWidgetItem *item : view(title).findItems("", Qt::MatchContains))
            texts.push_back(item->text().toStdString());
        return texts;
    }

    std::string marked_line() const { return view("Disassembly Main CPU").selectedItems().at(0)->text().toStdString(); }

    QWidget *window = nullptr;
};

TEST_F(monitor_window_test, a_step_updates_the_views)
{
    on_machine([&] {
        EXPECT_THAT(marked_line(), StartsWith("C001: E8"));
        EXPECT_THAT(marked_line(), EndsWith("[.loop]"));

        choose("Step");
        choose("Step"); // the monitor is busy with the first
        await_prompt();
        EXPECT_THAT(output().toStdString(), HasSubstr("(C:$c001) step\n"));
        EXPECT_THAT(lines("Registers Main CPU"), IsSupersetOf({"PC: 0xc002", "XR: 0x01"}));
        EXPECT_THAT(lines("Registers Main CPU"), Contains(testing::MatchesRegex("NV-BDIZC: 0[01]{4}10[01]")));
        EXPECT_THAT(marked_line(), StartsWith("C002: E6 FB"));
        EXPECT_THAT(lines("Memory Main CPU").at(0), StartsWith("C000:  78 e8 e6 fb  4c 01 c0 "));

        // The lines above the program counter stay, and follow the code.
        enter("> c001 c8");
        EXPECT_THAT(lines("Disassembly Main CPU"), Contains(StartsWith("C001: C8")));
    });
}

TEST_F(monitor_window_test, an_empty_line_repeats_the_last_command)
{
    on_machine([&] {
        enter("z");
        enter("");
        EXPECT_THAT(marked_line(), StartsWith("C004: 4C"));
    });
}

TEST_F(monitor_window_test, closing_the_window_lets_the_machine_run_on)
{
    on_machine([&] {
        const auto counter = [] { return window_request_run([] { return int(c64_ram[0xfb]); }); };
        EXPECT_EQ(counter(), 0);
        window->close();
        EXPECT_TRUE(eventually([&] { return !window->isVisible() && counter() != 0; }));
    });
}

TEST_F(monitor_window_test, the_memory_view_scrolls_and_wraps)
{
    on_machine([&] {
        enter("r pc=fff8");
        EXPECT_THAT(lines("Memory Main CPU").at(0), StartsWith("FFF0: "));
        EXPECT_THAT(lines("Memory Main CPU").at(1), StartsWith("0000: "));

        const std::pair<Qt::Key, const char *> moves[] = {
            {Qt::Key_Down, "0000"}, {Qt::Key_Up, "FFF0"}, {Qt::Key_Up, "FFE0"}};
        for (const auto &[key, address] : moves) {
            QTest::keyClick(&view("Memory Main CPU"), key);
            settle();
            EXPECT_THAT(lines("Memory Main CPU").at(0), StartsWith(address));
        }
    });
}

TEST_F(monitor_window_test, the_views_of_a_drive_are_read_once_they_are_opened)
{
    on_machine([&] {
        int menu = 0;
        for (const char *title : {"Registers Drive #9", "Disassembly Drive #9", "Memory Drive #9"}) {
            EXPECT_THAT(lines(title), IsEmpty());
            choose("Drive 9", menu++);
            EXPECT_TRUE(eventually([&] { return view(title).isVisible() && view(title).count() > 0; })) << title;
        }
    });
}

TEST(monitor_output, is_cut_into_lines_without_empty_ones)
{
    monitor_output_lines output;
    EXPECT_THAT(output.add("AB"), IsEmpty());
    EXPECT_THAT(output.add("C\nD"), ElementsAre("ABC"));
    EXPECT_THAT(output.add("E\n"), ElementsAre("DE"));
    EXPECT_THAT(output.add("x\n\n\ny\n"), ElementsAre("x", "y"));
}

} // namespace
