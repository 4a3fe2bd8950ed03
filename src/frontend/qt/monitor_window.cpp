/*
 * Joins the monitor, which runs on the emulation thread, to a window on the window thread. Neither
 * side touches the other's data: console belongs to the emulation thread and is reached through
 * posted requests, the_window belongs to the window thread and is reached through tell_window.
 * read_line sends the prompt, marks the window as awaiting a line and runs requests until one of
 * them brings it. Views are read on the emulation thread and sent as finished text; the panels
 * send back changes under the same index.
 */
#include "frontend/qt/monitor_window.h"

#include "arch/os2/frontend.h"
#include "arch/os2/requests.h"
#include "arch/os2/system/archdep.h"
#include "arch/os2/vsync_os2.h"
#include "core/util.h"
#include "frontend/qt/monitor_panel.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace
{

constexpr QSize smallest_size{320, 200};
constexpr QSize preferred_characters{178, 46};
constexpr int remembered_lines = 20000;
// Counted in calls of write_output, not in lines.
constexpr int most_writes_ahead = 256;

struct view_menu {
    monitor_view_kind kind;
    const char *text;
    Qt::DockWidgetArea area;
};

constexpr view_menu view_menus[] = {
    {monitor_view_kind::registers, "~Register", Qt::RightDockWidgetArea},
    {monitor_view_kind::disassembly, "~Disassamble", Qt::LeftDockWidgetArea},
    {monitor_view_kind::memory, "~Memory", Qt::RightDockWidgetArea},
};

// Every kind is combined with every space, kinds first. Drive 8's memory is view 2 * 3 + 1 = 7.
// monitor_window_install and the window's constructor both go through the tables in this order,
// and the shared index depends on it.
constexpr std::pair<memspace, const char *> view_spaces[] = {
    {memspace::computer, "Main ~CPU"}, {memspace::disk8, "Drive ~8"}, {memspace::disk9, "Drive ~9"}};

struct command_button {
    const char *text;
    QStyle::StandardPixmap icon;
    const char *command;
    // Adds the quoted name of the recording file to the command.
    bool takes_file = false;
};

constexpr command_button command_buttons[] = {
    {"Next", QStyle::SP_ArrowForward, "next"},
    {"Step", QStyle::SP_ArrowDown, "step"},
    {"Return", QStyle::SP_ArrowUp, "return"},
    {"Exit", QStyle::SP_DialogCloseButton, "exit"},
    {"Record", QStyle::SP_DialogSaveButton, "record", true},
    {"Stop", QStyle::SP_MediaStop, "stop"},
    {"Playback", QStyle::SP_MediaPlay, "playback", true},
};

class monitor_window : public QMainWindow
{
public:
    monitor_window();

    void bring_to_front();
    void append(const std::vector<std::string> &lines);
    void await_line() { line_awaited_ = true; }
    void show_view(size_t index, const monitor_view_text &text) { panels_[index]->show_text(text); }

private:
    void add_console();
    void add_views(const view_menu &entry);
    void add_buttons();
    void deliver(const QString &line);
    void closeEvent(QCloseEvent *event) override;

    QPlainTextEdit *const output_ = new QPlainTextEdit;
    QLineEdit *const input_ = new QLineEdit;
    std::vector<monitor_panel *> panels_;
    // Set by each prompt and cleared by the first line delivered, so a prompt gets one line at
    // most, however often a button is clicked.
    bool line_awaited_ = false;
};

// The window thread's.
QPointer<monitor_window> the_window;

// The emulation thread's. The window reaches it through requests only.
struct {
    bool is_open = false;
    bool is_waiting = false;
    std::optional<std::string> line;
    monitor_output_lines output;
    int writes_ahead = 0;
    std::vector<monitor_view> views; // in the order of the window's panels
} console;

// For the emulation thread. Whether there is a window is tested when the message runs, on the
// thread that owns it; without one the message is dropped.
void tell_window(std::function<void(monitor_window &)> message)
{
    window_thread_post([message = std::move(message)] {
        if (the_window)
            message(*the_window);
    });
}

void send_view(size_t index)
{
    // The text is read now, on the emulation thread, and travels as a value.
    tell_window([index, text = console.views[index].read()](monitor_window &window) { window.show_view(index, text); });
}

// While the machine runs, the view is not read before its next stop.
void change_view(size_t index, const monitor_panel::view_change &change)
{
    // The panels call this on the window thread, but the view may be touched on the emulation
    // thread only, so the change is posted.
    emulation_request_post([index, change] {
        change(console.views[index]);
        // Otherwise the change just stays in the view, and refresh_views sends the text later.
        if (console.is_waiting)
            send_view(index);
    });
}

monitor_window::monitor_window()
{
    setWindowTitle("Monitor");
    setMinimumSize(smallest_size);
    setDockOptions(AllowTabbedDocks | AllowNestedDocks);
    add_console();
    menuBar()->addMenu(mnemonic_text("~Setup"))->addAction(mnemonic_text("~Side Effects"), [this] {
        deliver("sidefx");
    });
    for (const view_menu &entry : view_menus)
        add_views(entry);
    add_buttons();

    const QFontMetrics metrics = output_->fontMetrics();
    const QSize size{preferred_characters.width() * metrics.horizontalAdvance('0'),
                     preferred_characters.height() * metrics.height()};
    resize(size.boundedTo(screen()->availableSize()));
}

void monitor_window::add_console()
{
    setCentralWidget(new QWidget);
    centralWidget()->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *column = new QVBoxLayout{centralWidget()};
    column->setContentsMargins({});
    column->addWidget(output_);
    column->addWidget(input_);

    output_->setAccessibleName("Output");
    output_->setReadOnly(true);
    output_->setUndoRedoEnabled(false);
    output_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    output_->setMaximumBlockCount(remembered_lines);
    input_->setAccessibleName("Command");
    connect(input_, &QLineEdit::returnPressed, [this] {
        deliver(input_->text());
        input_->clear();
    });
    // Works from anywhere in the window, so Escape leads from a panel back to the command line.
    new QShortcut{Qt::Key_Escape, input_, [this] { input_->setFocus(); }};
}

// The views of one kind share a place, as tabs. Those of the drives are closed at first.
void monitor_window::add_views(const view_menu &entry)
{
    QMenu *menu = menuBar()->addMenu(mnemonic_text(entry.text));
    const size_t first = panels_.size();
    for (const auto &[space, text] : view_spaces) {
        // The size before push_back is the index that this panel is about to get, and so that of
        // its view in console.views.
        auto *panel = new monitor_panel{entry.kind, space, std::bind_front(change_view, panels_.size())};
        panels_.push_back(panel);
        addDockWidget(entry.area, panel);
        if (space != memspace::computer) {
            // The main CPU's panel comes first in view_spaces, so it is already docked when the
            // drives' panels join it.
            tabifyDockWidget(panels_[first], panel);
            panel->hide();
        }
        menu->addAction(mnemonic_text(text), [panel] {
            // show alone could leave the panel as a tab behind another; raise brings the tab to
            // the front.
            panel->show();
            panel->raise();
            panel->setFocus();
        });
    }
}

void monitor_window::add_buttons()
{
    QToolBar *bar = addToolBar("Commands");
    bar->setMovable(false);
    // The window's context menu would otherwise offer to hide the bar.
    bar->toggleViewAction()->setVisible(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Quoted, because the program's directory can have spaces in its name.
    const QString file = " \"" + path_to_qt(util_join_path(archdep_program_directory(), "orba2.dbg")) + '"';
    for (const command_button &button : command_buttons) {
        const QString line = button.command + (button.takes_file ? file : QString{});
        bar->addAction(style()->standardIcon(button.icon), button.text, [this, line] { deliver(line); })
            ->setToolTip(line);
    }
}

void monitor_window::bring_to_front()
{
    // The message can arrive after the monitor has closed again, and must not bring back a hidden
    // window.
    if (!isVisible())
        return;
    if (!isActiveWindow()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
    }
    input_->setFocus();
}

void monitor_window::append(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        output_->appendPlainText(QString::fromStdString(line));
    // Also scrolls the newest line into sight.
    output_->moveCursor(QTextCursor::End);
}

// The line is echoed behind its prompt. One that nobody waits for is dropped.
void monitor_window::deliver(const QString &line)
{
    if (!std::exchange(line_awaited_, false))
        return;
    // insertPlainText writes at the cursor, which the reader may have moved to select text. The
    // prompt is the last line, so the end is right behind it.
    output_->moveCursor(QTextCursor::End);
    output_->insertPlainText(line);
    // Ends the loop in read_line. The line is set by a request because console belongs to the
    // emulation thread.
    emulation_request_post([line = path_from_qt(line)] { console.line = line; });
}

// It is the monitor that hides the window, as it lets the machine go on.
void monitor_window::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // Typed on the user's behalf like any other command; the monitor then answers by calling
    // close_console.
    deliver("exit");
}

void open_console()
{
    // Set at once and not in the posted function, since write_output tests it on this thread and
    // would drop text written before the window exists.
    console.is_open = true;
    window_thread_post([] {
        // The window is made once and afterwards just hidden and shown, so its output and the
        // layout of its panels last from one stop to the next.
        if (!the_window)
            the_window = new monitor_window;
        keep_on_screen(*the_window);
        the_window->show();
    });
}

void close_console()
{
    console.is_open = false;
    tell_window(&monitor_window::hide);
}

void refresh_views()
{
    for (size_t index = 0; index < console.views.size(); index++) {
        // Each stop moves the views before they are read, so the texts sent show the new place.
        console.views[index].follow_program_counter();
        send_view(index);
    }
    tell_window(&monitor_window::bring_to_front);
}

void write_output(std::string_view text)
{
    if (!console.is_open)
        return;
    // Text that completes no output yet stays in console.output, and nothing is posted for it.
    if (auto lines = console.output.add(text); !lines.empty())
        tell_window([lines = std::move(lines)](monitor_window &window) { window.append(lines); });

    // A busy tracepoint writes faster than the window can show.
    if (++console.writes_ahead == most_writes_ahead) {
        console.writes_ahead = 0;
        // The empty call returns when the window thread has run it, so the emulation thread pauses
        // here until the window has had its turn.
        window_thread_call([] {});
    }
}

std::optional<std::string> read_line(const std::string &prompt)
{
    write_output(prompt + "\n");
    // Posted after the prompt, so that the echo of an early click cannot land in front of it.
    tell_window(&monitor_window::await_line);
    // From here on a change to a view is answered at once, because the requests run in the loop
    // below.
    console.is_waiting = true;
    // Each request may bring the line or do something else, such as scroll a view, so the line is
    // tested again after each one. At shutdown the loop ends without a line and the caller gets
    // nullopt.
    while (!console.line && !shutdown_flag) {
        if (!emulation_requests_run_next())
            emulation_requests_wait();
    }
    console.is_waiting = false;
    // Leaves console.line empty, or the next call would return the same command again.
    return std::exchange(console.line, std::nullopt);
}

} // namespace

void monitor_window_raise()
{
    if (the_window)
        the_window->bring_to_front();
}

void monitor_window_install()
{
    // The views exist from here on, before any window, so a panel's first report of its rows
    // already finds its view.
    for (const view_menu &entry : view_menus) {
        for (const auto &[space, text] : view_spaces)
            console.views.emplace_back(entry.kind, space);
    }
    frontend.monitor_open = open_console;
    frontend.monitor_close = close_console;
    frontend.monitor_refresh = refresh_views;
    frontend.monitor_write = write_output;
    frontend.monitor_read_line = read_line;
}
