// Small things that all windows share. They belong to the window thread.
#pragma once

#include <QIcon>
#include <QString>

#include <string>

class QKeyEvent;
class QWidget;

// A label in which "~" marks the mnemonic, in Qt's form.
QString mnemonic_text(std::string_view text);

// File names are bytes to the machine and text to Qt.
QString path_to_qt(const std::string &path);
std::string path_from_qt(const QString &path);

// The PC's scan code of a key.
int key_scan_code(const QKeyEvent &event);

// The canvas window or the SID player's, which owns dialogs and message boxes; null before there is one.
QWidget *main_window();
void set_main_window(QWidget &window);

// Brings a window to the front together with the dialogs and boxes it owns, which keep their place above it. A window
// manager does that by itself; without one, the server would leave them behind their owner.
void raise_with_owned_windows(QWidget &window);

// Gives the keyboard to each window and box as it opens, unless it shows without taking it, and back to the one that
// had it before as it closes: to its owner or the main window when that one is gone. A window manager gives a new
// window the keyboard by itself, but may choose another next; without one, the keyboard would stay where it was and go
// nowhere.
void keyboard_follows_windows();

// Whether a window manager looks after the windows: places them, frames them, and makes one fill the screen.
bool window_manager_runs();

// Keeps a window, frame and all, within the screen's free area: its size now, and its place once it shows. Until the
// window has a frame of its own, the main window's stands in for it.
void keep_on_screen(QWidget &window);

enum class program_icon { application, error, question, player };
QIcon icon_of(program_icon icon);
