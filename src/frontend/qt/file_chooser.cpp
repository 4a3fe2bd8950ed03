/*
 * Adapts Qt's file dialog so that a subclass decides what happens to the chosen file and whether
 * the dialog closes. Confirming leads to accept, which leaves folders and missing files to Qt and
 * hands other paths to use_file; when that returns true, finish stores the folder and closes. A
 * simple variant that just returns a name is built on the same path. The extra rows rely on the
 * grid layout of Qt's own dialog, so the native one must stay switched off.
 */
#include "frontend/qt/file_chooser.h"

#include "arch/os2/frontend.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/widgets.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

namespace
{

// The result stays empty if the dialog is cancelled. Refusing to overwrite also leaves it empty,
// which makes use_file return false and keeps the dialog open for another name.
class name_chooser : public file_chooser
{
public:
    using file_chooser::file_chooser;

    std::optional<std::string> name;

private:
    bool use_file(const std::string &path) override
    {
        if (acceptMode() == AcceptOpen || may_overwrite(path))
            name = path;
        return name.has_value();
    }
};

} // namespace

// The place is kept by reference and written in finish, so the caller's string must outlive the
// dialog.
file_chooser::file_chooser(QWidget *owner, file_dialog_mode mode, QString &place) : QFileDialog{owner}, place_{place}
{
    // The question about overwriting is ours to ask, once the name has its extension.
    setOptions(DontUseNativeDialog | DontConfirmOverwrite);
    const bool saving = mode == file_dialog_mode::save;
    setAcceptMode(saving ? AcceptSave : AcceptOpen);
    setFileMode(saving ? AnyFile : ExistingFile);
    setWindowTitle(saving ? "Save as" : "Open File");
    setLabelText(Accept, saving ? "Save" : "Apply");
    setLabelText(FileName, mnemonic_text("File~name:"));
    // A remembered folder may have been removed or become unreadable since, in which case the
    // current directory is used.
    setDirectory(!place.isEmpty() && QDir{place}.isReadable() ? place : QDir::currentPath());

    // The name takes what the size, type and date leave.
    if (auto *files = findChild<QTreeView *>("treeView")) {
        QHeaderView &header = *files->header();
        header.setStretchLastSection(false);
        for (int column = 0; column < header.count(); column++)
            header.setSectionResizeMode(column, column == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }

    // Its filter list can only show texts of Qt's own form.
    for (const char *name : {"fileTypeLabel", "fileTypeCombo"}) {
        if (auto *control = findChild<QWidget *>(name))
            control->hide();
    }
}

void file_chooser::accept()
{
    const std::string path = chosen_path();
    const QFileInfo file{path_to_qt(path)};
    if (file.isDir() || (acceptMode() == AcceptOpen && !file.exists()))
        QFileDialog::accept(); // enters the folder, or says that there is no such file
    else if (use_file(path))
        finish(path);
}

std::string file_chooser::chosen_path() const
{
    // value(0) gives an empty string when nothing is selected, where an index would fail.
    return path_from_qt(selectedFiles().value(0));
}

void file_chooser::finish(const std::string &path)
{
    // The folder is stored here and not in accept, so a cancelled or refused choice leaves the
    // place alone.
    place_ = QFileInfo{path_to_qt(path)}.absolutePath();
    done(Accepted);
}

void file_chooser::add_row(const char *label, QWidget *field, QWidget *beside)
{
    auto *caption = new QLabel{mnemonic_text(label)};
    caption->setBuddy(field);
    // Read once before anything is added, so the caption and its fields land in the same new row
    // at the bottom.
    const int row = grid().rowCount();
    auto *fields = new QHBoxLayout;
    grid().addWidget(caption, row, 0);
    grid().addLayout(fields, row, 1);
    fields->addWidget(field, 1);
    if (beside)
        fields->addWidget(beside, 1);
}

QGridLayout &file_chooser::grid() const
{
    return *static_cast<QGridLayout *>(layout());
}

bool may_overwrite(const std::string &path)
{
    constexpr int no = 0;
    constexpr int yes = 1;
    const message_box question{
        .title = "ORBA/2",
        .text = path + " exists already.\nDo you want to replace it?",
        .icon = message_icon::question,
        .buttons = {{"~Yes", yes}, {"~No", no}},
        .default_id = no,
    };
    // The box is shown just for an existing file, and an answer other than Yes counts as a
    // refusal.
    return !QFileInfo::exists(path_to_qt(path)) || frontend.show_message_box(question) == yes;
}

std::optional<std::string> dlg_fileio_simple_dialog(QWidget *owner, file_dialog_mode mode)
{
    // An empty local place makes the dialog start in the current directory and forget the folder
    // afterwards. It is declared before the chooser, which refers to it.
    QString place;
    name_chooser chooser{owner, mode, place};
    chooser.exec();
    return chooser.name;
}
