/*
 * Carries log lines from any thread to a window that the window thread owns. append_line queues a
 * line under the mutex, and the first one in an empty queue starts a short timer, after which
 * show_waiting_lines moves the whole batch into the window. Showing is separate:
 * show_behind_main_window tries again until the main window is on the screen, then places the log
 * beside it. log_window makes the window at its first use and belongs to the window thread.
 */
#include "frontend/qt/log_window.h"

#include "arch/os2/frontend.h"
#include "frontend/qt/list_dialog.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <mutex>

namespace
{

using namespace std::chrono_literals;

constexpr size_t most_lines = 1000;
constexpr int preferred_columns = 90;
constexpr int preferred_rows = 16;
constexpr auto update_interval = 100ms;

// Lines wait here and are shown in batches, so that whoever logs never waits for the window.
std::mutex waiting_mutex;
// Guarded by the mutex. While it has lines, a call of show_waiting_lines is already on its way.
std::deque<std::string> waiting_lines;

QPointer<list_dialog> window;

list_dialog &log_window()
{
    if (!window) {
        // A dialog would stay in front of the canvas.
        window = new list_dialog{nullptr, "Orba/2 Logging", most_lines};
        window->setWindowFlags(Qt::Window);
    }
    return *window;
}

void show_waiting_lines()
{
    std::unique_lock lock{waiting_mutex};
    // The queue is emptied under the lock, but the slow work on the text comes after the unlock,
    // so that logging threads are not held up. The next line finds an empty queue and starts a new
    // timer.
    std::deque<std::string> lines = std::exchange(waiting_lines, {});
    lock.unlock();
    log_window().append({lines.begin(), lines.end()});
    log_window().scroll_to_end();
}

void append_line(const std::string &line)
{
    const std::lock_guard lock{waiting_mutex};
    // This must be tested before the line is added, or no timer would ever start.
    if (waiting_lines.empty())
        window_thread_post([] { QTimer::singleShot(update_interval, &log_window(), show_waiting_lines); });
    // The window keeps no more lines than this, so the oldest would be lost there anyway.
    if (waiting_lines.size() == most_lines)
        waiting_lines.pop_front();
    waiting_lines.push_back(line);
}

// Takes the side of the neighbour on which most of the log fits.
void place_beside(const QWidget &neighbour)
{
    list_dialog &log = log_window();
    const QRect screen = neighbour.screen()->availableGeometry();
    const QRect taken = neighbour.frameGeometry();
    // The size of the title bar and borders, taken from the neighbour because the log may not have
    // been shown yet and has no frame to measure.
    const QSize frame = taken.size() - neighbour.size();
    const QSize wanted = log.size_for(preferred_columns, preferred_rows) + frame;
    // On a screen from 0 to 1919, a log 800 wide beside a window at 1500 moves left to 1120, where
    // it just fits. The outer max keeps the left edge visible if the log is wider than the screen.
    const int left = std::max(std::min(taken.left(), screen.right() + 1 - wanted.width()), screen.left());
    const int top = std::max(std::min(taken.top(), screen.bottom() + 1 - wanted.height()), screen.top());
    const QRect sides[] = {
        screen & QRect{{left, taken.bottom() + 1}, wanted},
        screen & QRect{{taken.right() + 1, top}, wanted},
        screen & QRect{{taken.left() - wanted.width(), top}, wanted},
        screen & QRect{{left, taken.top() - wanted.height()}, wanted},
    };
    const auto usable_area = [smallest = log.minimumSize() + frame](const QRect &side) {
        return side.width() < smallest.width() || side.height() < smallest.height() ? 0 : side.width() * side.height();
    };
    // The sides are in order of preference: below, right, left, above. Of equal areas the first
    // wins.
    const QRect best = std::ranges::max(sides, {}, usable_area);
    // If no side has room for the smallest log, as beside a maximized window, it goes to the
    // screen's corner and overlaps.
    const QRect place = usable_area(best) > 0 ? best : QRect{screen.topLeft(), wanted};
    // resize counts without the frame, move with it.
    log.resize(place.size() - frame);
    log.move(place.topLeft());
}

void show_log(bool takes_keyboard)
{
    list_dialog &log = log_window();
    // Qt sets WA_Moved once a window has been moved, here or by the user, so a later show leaves
    // it in its place.
    if (main_window() && !log.testAttribute(Qt::WA_Moved))
        place_beside(*main_window());
    log.setAttribute(Qt::WA_ShowWithoutActivating, !takes_keyboard);
    log.setWindowState(log.windowState() & ~Qt::WindowMinimized);
    log.show();
}

// The main window comes later than the log, and its place is known only once the desktop shows it.
void show_behind_main_window()
{
    QWidget *main = main_window();
    if (!main || !main->windowHandle() || !main->windowHandle()->isExposed()) {
        QTimer::singleShot(update_interval, &log_window(), show_behind_main_window);
        return;
    }
    show_log(false);
    raise_with_owned_windows(*main);
}

} // namespace

void log_window_activate()
{
    show_log(true);
    log_window().raise();
    log_window().activateWindow();
}

void log_window_install()
{
    frontend.log_window_append = append_line;
    frontend.log_window_show = [](bool visible) {
        if (visible)
            window_thread_post(show_behind_main_window);
    };
}
