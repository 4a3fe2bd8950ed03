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
    static void open(QWidget &window, const QString &title)
    {
        window.setWindowTitle(title);
        window.setGeometry(500, 400, 200, 100);
        window.show();
    }

    static void show(QWidget &window, const QString &title)
    {
        open(window, title);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window)) << qPrintable(title);
    }

    std::string keyboard_holder() const { return desktop.user({"getwindowfocus", "getwindowname"}); }

    // The keyboard is with the window and stays there: the server, the program and the window manager all say so. The
    // manager names the window only once it has dealt with all that came before, its own choice of the next window
    // among them, and the program asks for the keyboard again only while it sees it elsewhere.
    [[nodiscard]] bool keeps_keyboard(const QWidget &window) const
    {
        const std::string title = window.windowTitle().toStdString();
        return eventually([&] {
            return (!GetParam() || desktop.user({"getactivewindow", "getwindowname"}) == title) &&
                   keyboard_holder() == title && QApplication::activeWindow() == &window;
        });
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
// to one that showed beside the main window meanwhile without it. A dialog may open its box before it has heard that
// it has the keyboard, and the box then keeps that news from it.
TEST_P(keyboard_follows_windows_test, the_keyboard_goes_back_to_the_window_that_had_it)
{
    QDialog log;
    log.setWindowFlags(Qt::Window);
    log.setAttribute(Qt::WA_ShowWithoutActivating);
    show(log, "log");
    EXPECT_TRUE(keeps_keyboard(main));

    for (const bool box_at_once : {false, true}) {
        QDialog dialog{&main};
        QMessageBox box{QMessageBox::Question, "", "Overwrite?", QMessageBox::Yes | QMessageBox::No, &dialog};
        if (box_at_once)
            open(dialog, "dialog");
        else
            show(dialog, "dialog");
        show(box, "box");
        ASSERT_TRUE(keeps_keyboard(box)) << box_at_once;
        move_pointer_away();
        box.close();
        EXPECT_TRUE(keeps_keyboard(dialog)) << box_at_once << ": the keyboard is with " << keyboard_holder();
        dialog.close();
        EXPECT_TRUE(keeps_keyboard(main)) << box_at_once << ": the keyboard is with " << keyboard_holder();
    }

    // The user chose the log, so the box hands the keyboard back to the log.
    choose(log);
    QMessageBox failure{QMessageBox::Warning, "", "Sound: no device", QMessageBox::Ok, &main};
    show(failure, "failure");
    ASSERT_TRUE(keeps_keyboard(failure));
    failure.close();
    EXPECT_TRUE(keeps_keyboard(log)) << "the keyboard is with " << keyboard_holder();
}

} // namespace
