// The window that lists the command-line options.
#include "arch/os2/dialog_rules.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QDialog>
#include <QFontDatabase>
#include <QListWidget>
#include <QVBoxLayout>

void option_list_show(std::span<const cmdline_option> options)
{
    const std::vector<std::string> lines = option_list_lines(options);
    window_thread_call([&lines] {
        constexpr QSize preferred_size{900, 500};
        QDialog dialog{main_window()};
        dialog.setWindowTitle("Commandline Options");
        dialog.resize(preferred_size);
        auto *list = new QListWidget;
        list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        for (const std::string &line : lines)
            list->addItem(QString::fromStdString(line));
        (new QVBoxLayout{&dialog})->addWidget(list);
        dialog.exec();
    });
}
