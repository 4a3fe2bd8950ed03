// One of the monitor's views, docked in its window. It shows the text it is given and says what it would like to show.
#pragma once

#include "arch/os2/monitor_views.h"

#include <QDockWidget>

class QListWidget;
class QScrollBar;

class monitor_panel : public QDockWidget
{
public:
    using view_change = std::function<void(monitor_view &)>;

    // The function has a change applied to the panel's view, and the new text sent back.
    monitor_panel(monitor_view_kind kind, memspace space, std::function<void(view_change)> change_view);
    ~monitor_panel() override;

    void show_text(const monitor_view_text &text);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void add_address_bar();
    void report_rows();

    const std::function<void(view_change)> change_view_;
    QListWidget *const list_;
    QScrollBar *address_bar_ = nullptr; // scrolls a memory view through all 64 KB
};
