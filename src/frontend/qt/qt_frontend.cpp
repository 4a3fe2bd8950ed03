#include "frontend/qt/qt_frontend.h"

#include "arch/os2/frontend.h"
#include "arch/os2/vsync_os2.h"
#include "core/log.h"
#include "core/startup/startup.h"
#include "frontend/qt/canvas_window.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/log_window.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/message_boxes.h"
#include "frontend/qt/monitor_window.h"
#include "frontend/qt/player_window.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <future>
#include <thread>

namespace
{

using namespace std::chrono_literals;

constexpr auto shutdown_poll_interval = 50ms;
constexpr auto shutdown_patience = 5s;

std::promise<void> windows_gone;

void release()
{
    shutdown_flag = true;
    window_thread_post([] { QCoreApplication::exit(); });
    windows_gone.get_future().wait_for(shutdown_patience);
}

void install_slots()
{
    frontend.release = release;
    message_boxes_install();
    canvas_window_install();
    player_window_install();
    log_window_install();
    main_menu_install();
    dialogs_install();
    monitor_window_install();
}

// A signal can only set the flag, so it is polled. The emulation thread may be waiting for a dialog, or hang.
void watch_for_shutdown()
{
    static std::optional<std::chrono::steady_clock::time_point> deadline;
    if (!shutdown_flag)
        return;
    // The patience begins anew once the user has read what the shutdown lost.
    if (message_box_exit_error_open()) {
        deadline.reset();
        return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        dialog->reject();

    if (!deadline)
        deadline = std::chrono::steady_clock::now() + shutdown_patience;
    if (std::chrono::steady_clock::now() > *deadline) {
        log_error(log_default, "Brutal Exit!");
        std::_Exit(0);
    }
}

void delete_windows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QPointer<QWidget> &window : QList<QPointer<QWidget>>(windows.begin(), windows.end())) {
        if (window && !window->parent())
            delete window;
    }
}

// Returns the emulation thread once that has released the frontend.
std::thread serve_windows(char *program_name, std::vector<std::string> arguments)
{
    // Qt gets none of the arguments: it would take some for its own.
    int count = 1;
    char *values[] = {program_name, nullptr};
    const QApplication application{count, values};
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(icon_of(program_icon::application));
    window_thread_open();
    keyboard_follows_windows();
    install_slots();

    QTimer shutdown_timer;
    shutdown_timer.callOnTimeout(watch_for_shutdown);
    shutdown_timer.start(shutdown_poll_interval);

    std::thread emulation{[arguments = std::move(arguments)] { archdep_exit(main_program(arguments)); }};
    QApplication::exec();

    // The desktop session may have ended the loop as well.
    shutdown_flag = true;
    window_thread_close();
    delete_windows();
    return emulation;
}

} // namespace

bool qt_frontend_wanted()
{
    return std::ranges::any_of(std::array{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
                               [](const char *name) { return !qEnvironmentVariableIsEmpty(name); });
}

void qt_frontend_run(char *program_name, std::vector<std::string> arguments)
{
    std::thread emulation = serve_windows(program_name, std::move(arguments));
    windows_gone.set_value();

    // It is the emulation thread that ends the process.
    emulation.join();
    std::abort();
}
