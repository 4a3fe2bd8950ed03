// The windows that list the command-line options and the video modes.
#include "arch/os2/dialog_rules.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QDialog>
#include <QFontDatabase>
#include <QListWidget>
#include <QVBoxLayout>

// The lambda borrows the title and the lines by reference, so both have to live until the dialog
// is closed.
void list_dialog_show(const char *title, const std::vector<std::string> &lines)
{
    window_thread_call([&] {
        constexpr QSize preferred_size{900, 500};
        QDialog dialog{main_window()};
        dialog.setWindowTitle(title);
        dialog.resize(preferred_size);
        auto *list = new QListWidget;
        // A fixed-width font keeps text that is aligned with spaces in straight columns.
        list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        for (const std::string &line : lines)
            list->addItem(QString::fromStdString(line));
        (new QVBoxLayout{&dialog})->addWidget(list);
        // exec() runs an event loop of its own until the dialog closes, so the dialog can live on
        // the stack.
        dialog.exec();
    });
}

void option_list_show(std::span<const cmdline_option> options)
{
    list_dialog_show("Commandline Options", option_list_lines(options));
}
