#include "frontend/qt/widgets.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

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

void keep_on_screen(QWidget &window)
{
    fit_on_screen(window);
    QTimer::singleShot(0, &window, [&window] { fit_on_screen(window); });
}
