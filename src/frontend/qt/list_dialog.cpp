/*
 * Builds a read-only text window and sizes it in characters rather than pixels. run_list fills one
 * with finished lines, fits it to the longest of them within fixed limits, and blocks in exec
 * until the user closes it; the two open functions run that on the window thread. A dialog can
 * also stay open and grow through further calls of append, with the line limit dropping old text
 * and scroll_to_end keeping the newest in view.
 */
#include "frontend/qt/list_dialog.h"

#include "arch/os2/dialog_rules.h"
#include "arch/os2/fullscreen.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{

constexpr QSize smallest_size{320, 100};
constexpr int most_columns = 120;
constexpr int most_rows = 32;

void run_list(const char *title, const std::vector<std::string> &lines)
{
    int columns = 0;
    for (const std::string &line : lines)
        columns = std::max(columns, int(line.size()));

    list_dialog dialog{main_window(), title};
    dialog.append(lines);
    dialog.resize(dialog.size_for(std::min(columns, most_columns), std::min(int(lines.size()), most_rows)));
    dialog.exec();
}

} // namespace

list_dialog::list_dialog(QWidget *owner, const char *title, int line_limit) : QDialog{owner}, text_{new QPlainTextEdit}
{
    setWindowTitle(title);
    setMinimumSize(smallest_size);
    text_->setAccessibleName(title);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setMaximumBlockCount(line_limit);
    text_->setUndoRedoEnabled(false);
    text_->setReadOnly(true);
    // When the range grows, the scroll bar keeps its old value, and the end would slip out of
    // sight.
    connect(text_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (follows_end_)
            scroll_to_end();
    });

    auto *layout = new QVBoxLayout{this};
    layout->setContentsMargins({});
    layout->addWidget(text_);
}

void list_dialog::append(const std::vector<std::string> &lines)
{
    const bool was_empty = text_->document()->isEmpty();
    QStringList texts;
    // The empty first entry makes join begin with a line break: "a" and "b" become "\na\nb" behind
    // existing text, but "a\nb" in an empty one, which thus gets no blank first line.
    if (!was_empty)
        texts.emplace_back();
    for (const std::string &line : lines)
        texts.push_back(QString::fromStdString(line));

    QTextCursor end{text_->document()};
    end.movePosition(QTextCursor::End);
    end.insertText(texts.join('\n'));
    // The visible cursor stood in the empty text and was pushed along by the insertion. Back at
    // the start, the list opens at its first line.
    if (was_empty)
        text_->moveCursor(QTextCursor::Start);
}

void list_dialog::scroll_to_end()
{
    follows_end_ = true;
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

QSize list_dialog::size_for(int columns, int rows) const
{
    // The spare cells are for the margins and the scroll bars.
    const QFontMetricsF metrics{text_->font()};
    // 80 columns and 25 rows ask for 84 digit widths and 27 line heights.
    const QSizeF size{metrics.horizontalAdvance('0') * (columns + 4), std::ceil(metrics.lineSpacing()) * (rows + 2)};
    return size.toSize().boundedTo(screen()->availableSize() * 0.9);
}

void list_dialog_open_options(std::span<const cmdline_option> options)
{
    window_thread_call([&] { run_list("Commandline Options", option_list_lines(options)); });
}

void list_dialog_open_video_modes()
{
    window_thread_call([] { run_list("Available Video Modes", fullscreen_list_modes()); });
}
