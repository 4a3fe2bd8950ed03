// Where the keyboard goes as windows of every kind open and close in front of the main window, on a real X server with
// a window manager and without one.
#include "frontend/qt/widgets.h"

#include "desktop.h"

#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace
{

struct keyboard_follows_windows_test : testing::TestWithParam<bool> {
    test_folder folder;
    test_desktop desktop{folder, {.window_manager = GetParam()}};
    QWidget main;

    keyboard_follows_windows_test()
    {
        keyboard_follows_windows();
        main.setWindowTitle("main");
        main.resize(400, 300);
        set_main_window(main);
        main.show();
        EXPECT_FALSE(desktop.activate("^main$").empty());
    }

    // A window of a title of its own, placed apart from the main window, so that the pointer is over neither.
    static void show(QWidget &window, const QString &title)
    {
        window.setWindowTitle(title);
        window.setGeometry(500, 400, 200, 100);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window)) << qPrintable(title);
    }

    std::string keyboard_holder() const { return desktop.user({"getwindowfocus", "getwindowname"}); }

    // The keyboard stays with the window, also once the window manager has made its own choice.
    [[nodiscard]] bool keeps_keyboard(const QWidget &window) const
    {
        const std::string title = window.windowTitle().toStdString();
        if (!eventually([&] { return keyboard_holder() == title; }))
            return false;
        QTest::qWait(500);
        return keyboard_holder() == title;
    }

    void move_pointer_away() const { desktop.user({"mousemove", "1000", "1000"}); }

    // The user gives the window the keyboard, and the program sees that it has it.
    void choose(const QWidget &window) const
    {
        EXPECT_FALSE(desktop.activate("^" + window.windowTitle().toStdString() + "$").empty());
        EXPECT_TRUE(eventually([&] { return QApplication::activeWindow() == &window; }));
    }
};

INSTANTIATE_TEST_SUITE_P(a, keyboard_follows_windows_test, testing::Bool(),
                         [](const auto &info) { return info.param ? "with_window_manager" : "without_one"; });

// Whatever the window is and whoever owns it, it gives the keyboard back as it closes. Those that do not take it as
// they show have it from the user.
TEST_P(keyboard_follows_windows_test, every_kind_of_window_gives_the_keyboard_back)
{
    const auto as_window = [](QWidget *window) {
        window->setWindowFlags(Qt::Window);
        return window;
    };
    const auto beside = [](QWidget *window) {
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        return window;
    };
    const std::tuple<const char *, std::function<QWidget *()>, bool> kinds[] = {
        {"dialog", [&] { return new QDialog{&main}; }, true},
        {"box",
         [&] {
             return new QMessageBox{QMessageBox::Warning, "", "Sound: no device", QMessageBox::Ok, &main};
         },
         true},
        {"box of no owner",
         [] {
             return new QMessageBox{QMessageBox::Warning, "", "Sound: no device"};
         },
         true},
        {"window of its own", [] { return new QMainWindow; }, true},
        {"dialog made a window", [&] { return as_window(new QDialog); }, true},
        {"window beside", [&] { return beside(as_window(new QDialog)); }, false},
        {"tool window",
         [&] {
             return new QWidget{&main, Qt::Tool};
         },
         false},
    };
    for (const auto &[kind, make, takes_keyboard] : kinds) {
        const std::unique_ptr<QWidget> window{make()};
        show(*window, kind);
        if (!takes_keyboard) {
            EXPECT_TRUE(keeps_keyboard(main)) << kind << ": the keyboard is with " << keyboard_holder();
            choose(*window);
        }
        EXPECT_TRUE(keeps_keyboard(*window)) << kind << ": the keyboard is with " << keyboard_holder();
        move_pointer_away();
        window->close();
        EXPECT_TRUE(keeps_keyboard(main)) << kind << ": the keyboard is with " << keyboard_holder();
    }
}

// A box of a dialog gives the keyboard to the dialog, and a box that closes gives it to the window that had it, never
// to one that showed beside the main window meanwhile without it.
TEST_P(keyboard_follows_windows_test, the_keyboard_goes_back_to_the_window_that_had_it)
{
    QDialog log;
    log.setWindowFlags(Qt::Window);
    log.setAttribute(Qt::WA_ShowWithoutActivating);
    show(log, "log");
    EXPECT_TRUE(keeps_keyboard(main));

    QDialog dialog{&main};
    show(dialog, "dialog");
    QMessageBox box{QMessageBox::Question, "", "Overwrite?", QMessageBox::Yes | QMessageBox::No, &dialog};
    show(box, "box");
    ASSERT_TRUE(keeps_keyboard(box));
    move_pointer_away();
    box.close();
    EXPECT_TRUE(keeps_keyboard(dialog)) << "the keyboard is with " << keyboard_holder();
    dialog.close();
    EXPECT_TRUE(keeps_keyboard(main)) << "the keyboard is with " << keyboard_holder();

    // The user chose the log, so the box hands the keyboard back to the log.
    choose(log);
    QMessageBox failure{QMessageBox::Warning, "", "Sound: no device", QMessageBox::Ok, &main};
    show(failure, "failure");
    ASSERT_TRUE(keeps_keyboard(failure));
    failure.close();
    EXPECT_TRUE(keeps_keyboard(log)) << "the keyboard is with " << keyboard_holder();
}

} // namespace
