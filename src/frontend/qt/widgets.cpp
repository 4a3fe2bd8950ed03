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

// A dialog or box that a window owns, and that is to take the keyboard when it shows.
bool takes_keyboard(const QObject *watched)
{
    const auto *dialog = qobject_cast<const QDialog *>(watched);
    return dialog && dialog->isWindow() && dialog->parentWidget() &&
           !dialog->testAttribute(Qt::WA_ShowWithoutActivating);
}

class keyboard_follower : public QObject
{
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!takes_keyboard(watched))
            return false;
        auto *dialog = static_cast<QWidget *>(watched);
        // A window manager gives a new window the keyboard by itself. Its own choice of the next one, when a dialog
        // closes, may be a window that stands beside the owner, such as the log.
        if (event->type() == QEvent::Show && !window_manager_runs())
            dialog->activateWindow();
        else if (event->type() == QEvent::Hide && (dialog->isActiveWindow() || !QApplication::activeWindow()) &&
                 dialog->parentWidget()->isVisible())
            dialog->parentWidget()->window()->activateWindow();
        return false;
    }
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

void keyboard_follows_dialogs()
{
    qApp->installEventFilter(new keyboard_follower);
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
