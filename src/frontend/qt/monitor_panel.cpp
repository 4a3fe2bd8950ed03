/*
 * Shows one monitor view as a list and turns the user's scrolling and resizing into changes to
 * that view. The panel holds no view itself: it hands a function to change_view_, and the new text
 * comes back later through show_text. The list has just the lines of the current text, so for
 * memory a separate address bar stands for the whole address space, and the event filter sends
 * wheel and scroll keys there.
 */
#include "frontend/qt/monitor_panel.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>

namespace
{

constexpr int memory_line_count = 0x10000 / monitor_memory_line_bytes;

// A list that asks for the room of its usual text.
class view_list : public QListWidget
{
public:
    explicit view_list(monitor_view_kind kind) : kind_{kind}
    {
        setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        setSelectionMode(NoSelection); // the selection marks the program counter, and the user cannot move it
    }

    // The table is indexed by the value of the kind, so its order must follow the enumeration.
    // {46, 24} asks for 46 digit widths and 24 lines.
    QSize sizeHint() const override
    {
        constexpr QSize characters[] = {{24, 10}, {46, 24}, {61, 24}};
        const QSize size = characters[size_t(kind_)];
        return {size.width() * fontMetrics().horizontalAdvance('0'), size.height() * fontMetrics().height()};
    }

private:
    monitor_view_kind kind_;
};

bool scrolls(const QEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return event.type() == QEvent::Wheel;
    const int key = static_cast<const QKeyEvent &>(event).key();
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

} // namespace

monitor_panel::monitor_panel(monitor_view_kind kind, memspace space, std::function<void(view_change)> change_view)
    : QDockWidget{QString::fromStdString(monitor_view_title(kind, space))},
      change_view_{std::move(change_view)}, list_{new view_list{kind}}
{
    setFeatures(DockWidgetClosable | DockWidgetMovable);
    setWidget(new QWidget);
    auto *row = new QHBoxLayout{widget()};
    row->setContentsMargins({});
    row->setSpacing(0);
    row->addWidget(list_);
    list_->setAccessibleName(windowTitle());
    setFocusProxy(list_);
    if (kind == monitor_view_kind::memory)
        add_address_bar();
    list_->installEventFilter(this);
    // Keys arrive at the list, but the wheel and the changes of size and visibility that count
    // here arrive at its viewport, so both are watched.
    list_->viewport()->installEventFilter(this);
}

// Or the list would report its own disappearance to a panel that is half gone.
monitor_panel::~monitor_panel()
{
    list_->viewport()->removeEventFilter(this);
    list_->removeEventFilter(this);
}

void monitor_panel::add_address_bar()
{
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAutoScroll(false);
    address_bar_ = new QScrollBar{Qt::Vertical};
    // The bar counts memory lines, not bytes.
    address_bar_->setRange(0, memory_line_count - 1);
    widget()->layout()->addWidget(address_bar_);

    // This signal comes from user actions and not from setValue, so show_text can move the bar
    // without asking for another change.
    connect(address_bar_, &QScrollBar::actionTriggered, [this](int action) {
        // A step past either end wraps, as addresses do.
        if (action == QScrollBar::SliderSingleStepAdd || action == QScrollBar::SliderSingleStepSub) {
            const int step = action == QScrollBar::SliderSingleStepAdd ? 1 : memory_line_count - 1;
            // value() is still the position before the step here. From 0, a step back gives
            // memory_line_count - 1, the last line; from there a step forward gives 0.
            address_bar_->setSliderPosition((address_bar_->value() + step) % memory_line_count);
        }
        const auto address = uint16_t(address_bar_->sliderPosition() * monitor_memory_line_bytes);
        change_view_([address](monitor_view &view) { view.move_to(address); });
    });
}

void monitor_panel::show_text(const monitor_view_text &text)
{
    // The items are kept, so that the list stays where it was scrolled to.
    const int count = int(text.lines.size());
    // takeItem hands over the item, so it has to be deleted here.
    while (list_->count() > count)
        delete list_->takeItem(list_->count() - 1);
    for (int row = 0; row < count; row++) {
        QListWidgetItem *item = row < list_->count() ? list_->item(row) : new QListWidgetItem{list_};
        item->setText(QString::fromStdString(text.lines[row]));
    }

    if (text.pc_line) {
        const QModelIndex line = list_->model()->index(*text.pc_line, 0);
        // In NoSelection mode the list selects nothing by itself, so the mark is set directly in
        // the selection model.
        list_->selectionModel()->setCurrentIndex(line, QItemSelectionModel::ClearAndSelect);
        list_->scrollTo(line, QListWidget::PositionAtCenter);
    }
    // While the user drags the slider, a text that answers an earlier position must not pull it
    // back.
    if (address_bar_ && count > 0 && !address_bar_->isSliderDown())
        address_bar_->setValue(text.first_address / monitor_memory_line_bytes);
}

bool monitor_panel::eventFilter(QObject *watched, QEvent *event)
{
    if (address_bar_ && scrolls(*event)) {
        QCoreApplication::sendEvent(address_bar_, event);
        // The list must not scroll as well, since the bar has already dealt with the event.
        return true;
    }
    const QEvent::Type type = event->type();
    if (watched != list_ && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Resize))
        report_rows();
    return false;
}

void monitor_panel::report_rows()
{
    // A viewport 250 pixels high with rows of 16 has 15 whole rows. The view is asked for 16, so
    // that the cut-off row at the bottom has text too. A hidden panel, such as a tab behind
    // another, asks for 0.
    const int whole_rows = std::max(list_->viewport()->height() / list_->fontMetrics().height(), 1);
    if (address_bar_)
        address_bar_->setPageStep(whole_rows);
    change_view_([rows = list_->isVisible() ? whole_rows + 1 : 0](monitor_view &view) { view.set_rows(rows); });
}
