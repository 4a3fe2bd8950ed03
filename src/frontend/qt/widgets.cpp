#include "frontend/qt/widgets.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#if ORBA_XCB_SHM
#include <xcb/xcb.h>
#endif

namespace
{

// X11 and Wayland count their key codes from here.
constexpr int first_key_code = 8;

QPointer<QWidget> owner_window;

QMargins frame_of(const QWidget *window)
{
    if (!window || !window->isVisible())
        return {};
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void fit_on_screen(QWidget &window)
{
    const QRect area = window.screen()->availableGeometry();
    const QMargins frame = window.isVisible() ? frame_of(&window) : frame_of(owner_window);
    window.resize(window.size().boundedTo(area.size().shrunkBy(frame)));
    const QRect outer = window.frameGeometry();
    // A window that is larger than the screen all the same shows its top left corner.
    if (window.isVisible() && !area.contains(outer))
        window.move(std::max(std::min(outer.left(), area.right() + 1 - outer.width()), area.left()),
                    std::max(std::min(outer.top(), area.bottom() + 1 - outer.height()), area.top()));
}

// A window or box that can hold the keyboard: not a menu, a tooltip or a list that drops down. A panel of the monitor
// that floats is a tool window.
bool holds_keyboard(const QObject *watched)
{
    const auto *widget = qobject_cast<const QWidget *>(watched);
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// A tool window, or one that shows beside the others without the keyboard such as the log, has it only from the user.
bool takes_keyboard_as_it_shows(const QWidget &window)
{
    return window.windowType() != Qt::Tool && !window.testAttribute(Qt::WA_ShowWithoutActivating);
}

// Keeps the windows in the order in which they had the keyboard or took it as they showed, so that one which closes
// hands it to the last one before it that still shows. Each window is held to it, whoever made it and whatever it is.
class keyboard_follower : public QObject
{
public:
    using QObject::QObject;

private:
    static constexpr std::chrono::milliseconds settle_time{200};

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress || type == QEvent::MouseButtonPress)
            choices_++;
        if (!holds_keyboard(watched))
            return false;
        auto *window = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::WindowActivate: hold(window); break;
        case QEvent::Show:
            choices_++;
            if (!takes_keyboard_as_it_shows(*window))
                break;
            // It counts as having the keyboard from now on. The news that it has it may come only once another window
            // has shown, or never: a dialog that opens a box at once is blocked by the box before it hears.
            hold(window);
            // A window manager gives a new window the keyboard by itself.
            if (!window_manager_runs())
                window->activateWindow();
            break;
        case QEvent::Hide: {
            // Only the window that has the keyboard gives it away, or one that leaves it nowhere as it goes.
            const bool had_keyboard = window->isActiveWindow() || !QApplication::activeWindow();
            forget(window);
            if (QWidget *next = next_holder(*window); next && had_keyboard)
                give_back(next);
            break;
        }
        default: break;
        }
        return false;
    }

    void hold(QWidget *window)
    {
        forget(window);
        holders_.emplace_back(window);
    }

    void forget(const QWidget *window)
    {
        std::erase_if(holders_, [window](const QPointer<QWidget> &holder) { return !holder || holder == window; });
    }

    // The one that had the keyboard before, or else the window that owns the one that goes, or the main window.
    QWidget *next_holder(const QWidget &window) const
    {
        for (auto holder = holders_.rbegin(); holder != holders_.rend(); ++holder) {
            if (*holder && (*holder)->isVisible())
                return *holder;
        }
        for (QWidget *owner : {window.parentWidget() ? window.parentWidget()->window() : nullptr, main_window()}) {
            if (owner && owner != &window && owner->isVisible())
                return owner;
        }
        return nullptr;
    }

    // A window manager makes its own choice of the next window, which may be one that stands beside, such as the log,
    // and without one the server refuses a request older than the last change of the keyboard's place. So the keyboard
    // is asked for again a moment later, unless the user or a new window has chosen meanwhile.
    void give_back(QWidget *next)
    {
        next->activateWindow();
        QTimer::singleShot(settle_time, next, [this, next, choices = choices_] {
            if (choices_ == choices && QApplication::activeWindow() != next && next->isVisible())
                next->activateWindow();
        });
    }

    std::vector<QPointer<QWidget>> holders_; // the last one last
    unsigned choices_ = 0;                   // windows that opened and keys and buttons that were pressed
};

} // namespace

QString mnemonic_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size())).replace('&', "&&").replace('~', '&');
}

QString path_to_qt(const std::string &path)
{
    return QFile::decodeName(path.c_str());
}

std::string path_from_qt(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

int key_scan_code(const QKeyEvent &event)
{
    return std::max(int(event.nativeScanCode()) - first_key_code, 0);
}

QWidget *main_window()
{
    return owner_window;
}

void set_main_window(QWidget &window)
{
    owner_window = &window;
}

void raise_with_owned_windows(QWidget &window)
{
    const auto depth_below = [&window](const QWidget *owned) {
        int depth = 0;
        for (const QWidget *owner = owned->parentWidget(); owner; owner = owner->window()->parentWidget()) {
            depth++;
            if (owner->window() == &window)
                return depth;
        }
        return 0;
    };
    std::vector<std::pair<int, QWidget *>> owned;
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (other->isVisible() && depth_below(other) > 0)
            owned.emplace_back(depth_below(other), other);
    }
    // Owners before what they own, and the dialog that waits for an answer in front of all.
    std::ranges::stable_sort(owned, {}, [](const auto &entry) {
        return std::pair{entry.second == QApplication::activeModalWidget(), entry.first};
    });
    window.raise();
    for (const auto &[depth, other] : owned)
        other->raise();
}

void keyboard_follows_windows()
{
    qApp->installEventFilter(new keyboard_follower{qApp});
}

bool window_manager_runs()
{
#if ORBA_XCB_SHM
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return true;
    xcb_connection_t *connection = x11->connection();
    const auto reply = [](auto *answer) {
        return std::unique_ptr<std::remove_pointer_t<decltype(answer)>, decltype(&std::free)>{answer, std::free};
    };
    // A window manager that keeps the desktop's conventions names a window of its own on the root window.
    constexpr std::string_view check = "_NET_SUPPORTING_WM_CHECK";
    const auto atom = reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, true, uint16_t(check.size()), check.data()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto property = reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return property && xcb_get_property_value_length(property.get()) > 0;
#else
    return true;
#endif
}

void keep_on_screen(QWidget &window)
{
    fit_on_screen(window);
    QTimer::singleShot(0, &window, [&window] { fit_on_screen(window); });
}
