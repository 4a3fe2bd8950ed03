#include "frontend/qt/widgets.h"

#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace
{

// X11 and Wayland count their key codes from here.
constexpr int first_key_code = 8;

QPointer<QWidget> owner_window;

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
