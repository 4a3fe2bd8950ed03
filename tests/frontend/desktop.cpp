/*
 * Gives widget tests a virtual X display of their own, with or without a window manager, and plays
 * the user on it. Programs run as child processes in the test folder, and their output goes to
 * files there. The server has to report its display number before the environment is set, and the
 * environment has to be set before the window manager and the Qt application start. Most actions
 * are xdotool commands whose effect is awaited by polling, and that polling also keeps the test's
 * own Qt events moving.
 */
#include "desktop.h"

#include <gtest/gtest.h>

#include <QDrag>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

class drag_source : public QWidget
{
public:
    std::string path;

private:
    // exec() runs an event loop of its own until the button is released, so this handler returns
    // only when the drag is over.
    void mousePressEvent(QMouseEvent *) override
    {
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path.c_str())});
        auto *drag = new QDrag{this};
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }
};

} // namespace

background_program::background_program(const test_folder &folder, const argument_list &command)
{
    // All strings and the argument array are built before the fork, so the child allocates nothing
    // between fork and exec. execvp needs the null pointer at the end.
    std::vector<char *> arguments;
    for (const std::string &argument : command)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);
    const std::string directory = folder.path();
    const std::string output = std::filesystem::path{command[0]}.filename().string() + ".out";

    id_ = fork();
    // The parent leaves here, also when fork failed and id_ is -1. The checks for id_ > 0
    // elsewhere matter then, as kill(-1, ...) would signal every process it may reach.
    if (id_ != 0)
        return;
    // The setting survives exec, so the program gets SIGTERM even if the test dies without running
    // destructors.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (chdir(directory.c_str()) == 0) {
        dup2(creat(output.c_str(), S_IRUSR | S_IWUSR), STDOUT_FILENO);
        dup2(STDOUT_FILENO, STDERR_FILENO);
        execvp(arguments[0], arguments.data());
    }
    // Reached only if chdir or execvp failed. _exit leaves out the exit handlers and buffered
    // output that the child inherited from the test.
    _exit(EXIT_FAILURE);
}

background_program::~background_program()
{
    terminate();
    wait();
    // wait() sets id_ to 0 once the process is reaped, so SIGKILL goes only to one that outlasted
    // the time limit.
    if (id_ > 0)
        kill(id_, SIGKILL);
}

void background_program::terminate() const
{
    if (id_ > 0)
        kill(id_, SIGTERM);
}

int background_program::wait()
{
    int status = 0;
    // Returns -1 if the process never started, outlasted the limit or was ended by a signal;
    // otherwise its exit status.
    if (id_ <= 0 || !eventually([&] { return waitpid(id_, &status, WNOHANG) == id_; }))
        return -1;
    id_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool eventually(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    // The condition is tested before the clock, so it gets at least one try. It may be called many
    // times and must bear repetition.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
        QCoreApplication::processEvents();
    }
    return true;
}

test_desktop::test_desktop(const test_folder &folder, desktop_setup setup)
    : folder_{folder}, setup_{setup}, server_{folder,
                                              {"Xvfb", "-displayfd", "1", "-screen", "0",
                                               std::to_string(setup.screen.width()) + "x" +
                                                   std::to_string(setup.screen.height()) + "x24",
                                               "-noreset"}}
{
    EXPECT_TRUE(eventually([&] {
        // The server writes its display number to standard output, which is redirected to this
        // file. The pattern asks for the line end too, so a number that is only half written does
        // not count.
        const std::string output = folder.read_text("Xvfb.out");
        std::smatch number;
        if (std::regex_search(output, number, std::regex{"(^|\n)([0-9]+)\n"}))
            display_ = ":" + number.str(2);
        return !display_.empty();
    }));
    setenv("DISPLAY", display_.c_str(), true);
    setenv("QT_QPA_PLATFORM", "xcb", true);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", true);
    setenv("SDL_AUDIODRIVER", "none", true);
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        setenv(name, folder.path().c_str(), true);

    if (setup.window_manager) {
        // The startup command runs in the test folder, so the file "managed" appears there once
        // the window manager is up.
        window_manager_.emplace(folder, argument_list{"openbox", "--sm-disable", "--startup", "touch managed"});
        EXPECT_TRUE(eventually([&] { return folder.exists("managed"); }));
    }

    // QApplication keeps references to the count and the array, so they have to outlive the
    // constructor.
    static char name[] = "test";
    static char *arguments[] = {name, nullptr};
    static int count = 1;
    application_.emplace(count, arguments);
}

std::string test_desktop::user(const argument_list &arguments) const
{
    argument_list command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string output = run_program(folder_, command, {.environment = {"DISPLAY=" + display_}}).out;
    // Only the first line is kept: if a search finds several windows, the first one listed is
    // used.
    return output.substr(0, output.find('\n'));
}

std::string test_desktop::activate(const std::string &title) const
{
    std::string window;
    const bool found = eventually([&] {
        // Search and focus are repeated together, since the window may appear late or not take the
        // keyboard at once. Success means that the window reported as focused is the one found.
        window = user({"search", "--onlyvisible", "--name", title});
        // Without a window manager, the keyboard goes where it is sent.
        const char *give_keyboard = setup_.window_manager ? "windowactivate" : "windowfocus";
        return !window.empty() && user({give_keyboard, window, "getwindowfocus"}) == window;
    });
    EXPECT_TRUE(found) << "no window " << title;
    return found ? window : "";
}

bool test_desktop::shows(const std::string &title) const
{
    return !user({"search", "--onlyvisible", "--name", title}).empty();
}

std::set<std::string> test_desktop::shown_windows() const
{
    std::istringstream ids{run_program(folder_, {"xdotool", "search", "--onlyvisible", "--class", "."},
                                       {.environment = {"DISPLAY=" + display_}})
                               .out};
    std::set<std::string> windows;
    for (std::string id; std::getline(ids, id);)
        windows.insert(id);
    return windows;
}

std::string test_desktop::opens(const argument_list &arguments) const
{
    // The list has to be taken before the action, or a window that opens quickly would count as an
    // old one. If several open together, the last in the set's order is returned.
    const std::set<std::string> before = shown_windows();
    user(arguments);
    std::string opened;
    EXPECT_TRUE(eventually([&] {
        for (const std::string &window : shown_windows()) {
            if (!before.contains(window))
                opened = window;
        }
        return !opened.empty();
    })) << "no window opens";
    return opened;
}

bool test_desktop::closes(const argument_list &arguments, const std::string &window) const
{
    user(arguments);
    return eventually([&] { return !shown_windows().contains(window); });
}

QRect test_desktop::place_of(const std::string &window) const
{
    const auto number = [&](const char *name) {
        const std::string text = run_program(folder_, {"xdotool", "getwindowgeometry", "--shell", window},
                                             {.environment = {"DISPLAY=" + display_}})
                                     .out;
        std::smatch value;
        // The line break before the name makes it match only at the start of a line, as in
        // "\nX=12". A value that is not found counts as 0.
        return std::regex_search(text, value, std::regex{std::string{"\n"} + name + "=(-?[0-9]+)"})
                   ? std::stoi(value[1])
                   : 0;
    };
    return {number("X"), number("Y"), number("WIDTH"), number("HEIGHT")};
}

QMargins test_desktop::frame() const
{
    QWidget window;
    window.setWindowTitle("frame");
    window.resize(100, 100);
    window.show();
    QMargins frame;
    // The margins are all zero until a window manager has put its frame around the window, so
    // without one this fails after the full wait.
    EXPECT_TRUE(eventually([&] { return !(frame = window.windowHandle()->frameMargins()).isNull(); }));
    return frame;
}

QImage test_desktop::picture() const
{
    return QGuiApplication::primaryScreen()->grabWindow().toImage();
}

bool test_desktop::drop(const std::string &path, QPoint target, const std::function<bool()> &has_effect) const
{
    drag_source source;
    source.path = path;
    // Without a frame or placement by the window manager the widget really covers 0 to 19 in both
    // directions, and the press at 10,10 hits it.
    source.setWindowFlag(Qt::BypassWindowManagerHint);
    source.setGeometry(0, 0, 20, 20);
    source.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&source));

    // The hand moves a few times over the target, which has to agree before the button goes up.
    argument_list hand{"xdotool", "mousemove", "10", "10", "mousedown", "1"};
    // Twenty steps of a tenth of a second and one pixel each: the button goes up about two seconds
    // later, 19 pixels to the right of the target.
    for (int step = 0; step < 20; step++)
        hand.insert(hand.end(),
                    {"sleep", "0.1", "mousemove", std::to_string(target.x() + step), std::to_string(target.y())});
    hand.insert(hand.end(), {"mouseup", "1"});
    // The mouse has to move from another process, because the drag runs in this thread and needs
    // the events that eventually() processes. The mouse object is destroyed before the source
    // widget, so the script has ended by the time the widget goes.
    background_program mouse{folder_, hand};
    return eventually(has_effect);
}
