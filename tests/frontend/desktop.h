// A desktop of the test's own, with an X server and a window manager, and a user who works it through xdotool.
#pragma once

#include "support/programs.h"

#include <QApplication>
#include <QImage>

#include <functional>
#include <optional>
#include <set>

// A program that runs beside the test, and no longer than it. Its output goes to a file of its name, with ".out".
class background_program
{
public:
    background_program(const test_folder &folder, const argument_list &command);
    background_program(const background_program &) = delete;
    ~background_program();

    void terminate() const;

    // The exit code; -1 when it does not exit.
    int wait();

private:
    int id_;
};

// Gives up only after a time that even a very busy machine does not need.
[[nodiscard]] bool eventually(const std::function<bool()> &condition);

struct desktop_setup {
    QSize screen{1600, 1200};
    bool window_manager = true;
};

class test_desktop
{
public:
    explicit test_desktop(const test_folder &folder, desktop_setup setup = {});

    // Returns what xdotool prints.
    std::string user(const argument_list &arguments) const;

    // Waits for a visible window whose title matches, and gives it the keyboard. Returns its id; empty when none comes.
    std::string activate(const std::string &title) const;
    bool shows(const std::string &title) const;
    // The windows on the screen, menus and other windows without a title included.
    std::set<std::string> shown_windows() const;
    // Does what the user does and waits for a window that was not on the screen, such as a menu, to show. Returns its
    // id; empty when none comes.
    std::string opens(const argument_list &arguments) const;
    // Does what the user does and waits for the window to go.
    [[nodiscard]] bool closes(const argument_list &arguments, const std::string &window) const;

    QRect place_of(const std::string &window) const;
    // What the window manager puts around a window: its borders and its title bar.
    QMargins frame() const;
    QImage picture() const;

    // Drags the file out of a window of the test's own, which stays to hand it over until the drop has had its effect.
    [[nodiscard]] bool drop(const std::string &path, QPoint target, const std::function<bool()> &has_effect) const;

private:
    const test_folder &folder_;
    const desktop_setup setup_;
    std::string display_;
    background_program server_;
    std::optional<background_program> window_manager_;
    std::optional<QApplication> application_;
};
