// A window with lines of text to read and copy: the log, the command-line options and the video modes.
#pragma once

#include "core/types.h"

#include <QDialog>

class QPlainTextEdit;
struct cmdline_option;

class list_dialog : public QDialog
{
public:
    // Beyond the line limit the oldest lines go; 0 is no limit.
    list_dialog(QWidget *owner, const char *title, int line_limit = 0);

    void append(const std::vector<std::string> &lines);

    // The end then stays in sight when the window or a scroll bar changes the room.
    void scroll_to_end();

    // The window's size when it has room for so much text.
    QSize size_for(int columns, int rows) const;

private:
    QPlainTextEdit *text_;
    bool follows_end_ = false;
};

// For any thread. They return when the list is closed.
void list_dialog_open_options(std::span<const cmdline_option> options);
void list_dialog_open_video_modes();
