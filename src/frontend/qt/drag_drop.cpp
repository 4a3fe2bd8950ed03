// Files that are dragged onto a window from the desktop.
#include "arch/os2/requests.h"
#include "arch/os2/ui.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace
{

void start(const std::string &path)
{
    emulation_request_post([path] {
        const unsigned told = ui_errors_told();
        if (drag_drop_start(path) < 0 && ui_errors_told() == told)
            window_thread_post([] { ui_error_box(" Drop File:\n Cannot autostart/play file."); });
    });
}

// Any file of this machine is taken, so that one that cannot be used is told of, with the reason, once it is dropped.
void drag_drop_message(QDropEvent &event)
{
    const QString name = event.mimeData()->urls().value(0).toLocalFile();
    if (name.isEmpty()) {
        event.ignore();
        return;
    }
    const QFileInfo file{name};
    // Never as a move: the source would delete the file.
    event.setDropAction(event.possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    event.setAccepted(event.dropAction() != Qt::MoveAction);
    if (event.isAccepted() && event.type() == QEvent::Drop)
        start(path_from_qt(file.absoluteFilePath()));
}

class drop_filter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        drag_drop_message(*static_cast<QDropEvent *>(event));
        return true;
    }
};

} // namespace

void drag_drop_accept(QWidget *window)
{
    window->setAcceptDrops(true);
    window->installEventFilter(new drop_filter{window});
}
