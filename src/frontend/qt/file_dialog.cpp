// The file dialog: a choice of what to do with the file, a preview of disk images, and Autostart.
#include "arch/os2/requests.h"
#include "arch/os2/ui.h"
#include "core/util.h"
#include "frontend/qt/contents_list.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/file_chooser.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"
#include "host/filesystem.h"
#include "lib/fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace
{

constexpr QSize preferred_size{1100, 500};

// Names of actions, kinds and filters are long. Their lists are allowed to be narrower, so that the dialog and its
// preview fit a small screen; an open list shows them whole.
constexpr int list_columns = 10;

// Shared by successive file dialogs: file_chooser reads it when one is built and updates it when a
// file is accepted.
QString remembered_place;

// Three lists depend on each other: the type fills the kinds, and the kind fills the filters. The
// preview runs beside them, asking the emulation thread for the contents and showing the answer if
// it still fits the choice.
class file_dialog : public file_chooser
{
public:
    file_dialog(QWidget *owner, file_dialog_mode mode, std::optional<file_action> preset);

private:
    void add_action_rows(std::optional<file_action> preset);
    void add_preview();
    void add_autostart_button(bool enabled);

    // The positions in the two lists are themselves the action, so entries must be added in the
    // order of the tables they come from.
    file_action action() const { return {types_->currentIndex(), kinds_->currentIndex()}; }
    void fill_kinds();
    void fill_filters();
    void preview();
    void autostart();
    bool use_file(const std::string &entered) override;

    const file_dialog_mode mode_;
    QComboBox *const types_ = new QComboBox;
    QComboBox *const kinds_ = new QComboBox;
    QComboBox *const filters_ = new QComboBox;
    QCheckBox *const show_contents_ = new QCheckBox{mnemonic_text("~Contents")};
    contents_list *const contents_ = new contents_list;
    // The path last asked for, empty while the preview is off. It prevents repeated requests and
    // identifies late answers.
    std::string previewed_path_;
};

file_dialog::file_dialog(QWidget *owner, file_dialog_mode mode, std::optional<file_action> preset)
    : file_chooser{owner, mode, remembered_place}, mode_{mode}
{
    // The order matters because the later steps measure the grid. The Autostart button goes into
    // the last row, which the action rows must have added by then, and the preview takes a new
    // column beside everything placed so far.
    add_action_rows(preset);
    add_autostart_button(mode == file_dialog_mode::open && !preset);
    add_preview();
    resize(minimumSizeHint().expandedTo(preferred_size));
    keep_on_screen(*this);
}

void file_dialog::add_action_rows(std::optional<file_action> preset)
{
    types_->setObjectName("action_type");
    kinds_->setObjectName("action_kind");
    for (QComboBox *list : {filters_, types_, kinds_}) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(list_columns);
    }
    add_row("~Display:", filters_);
    add_row("~File Action:", types_, kinds_);

    connect(filters_, &QComboBox::currentIndexChanged, this, [this] {
        // While the list is being cleared there is no current entry and the patterns are empty, so
        // the filter falls back to "*" for that moment.
        const QString patterns = filters_->currentData().toString();
        setNameFilter(patterns.isEmpty() ? "*" : patterns);
    });
    // Connected before the types are added, because the first addItem moves the index from -1 to
    // 0. That one change fills the kinds, which fills the filters, which sets the name filter.
    connect(kinds_, &QComboBox::currentIndexChanged, this, &file_dialog::fill_filters);
    connect(types_, &QComboBox::currentIndexChanged, this, &file_dialog::fill_kinds);
    for (const file_action_type &type : file_action_types(mode_))
        types_->addItem(type.name);

    if (preset) {
        // The type goes first, since changing it refills the kinds and would undo a kind chosen
        // earlier. The lists are disabled last because fill_kinds may enable the kinds again.
        types_->setCurrentIndex(preset->type);
        kinds_->setCurrentIndex(preset->kind);
        types_->setEnabled(false);
        kinds_->setEnabled(false);
    }
}

void file_dialog::add_preview()
{
    auto *charsets = new QComboBox;
    for (const orba2_font &font : orba2_fonts())
        charsets->addItem(QString::fromStdString(font.face_name));
    auto *caption = new QLabel{mnemonic_text("C~harset:")};
    caption->setBuddy(charsets);

    auto *column = new QVBoxLayout;
    auto *heading = new QHBoxLayout;
    // Column and row numbers start at 0, so columnCount() is the first free column. The preview
    // spans all the rows that exist at this point.
    grid().addLayout(column, 0, grid().columnCount(), grid().rowCount(), 1);
    grid().setColumnStretch(1, 1);
    column->addLayout(heading);
    heading->addWidget(show_contents_, 1);
    heading->addWidget(caption);
    heading->addWidget(charsets);
    column->addWidget(contents_);

    connect(charsets, &QComboBox::currentIndexChanged, this,
            [this](int index) { contents_->set_charset(orba2_fonts()[index]); });
    // Set before the signal is connected, so building the dialog does not start a preview.
    show_contents_->setChecked(true);
    // Switching off makes preview see an empty path and clear the list; switching on asks for the
    // chosen file again.
    connect(show_contents_, &QCheckBox::toggled, this, [this, charsets](bool on) {
        contents_->setEnabled(on);
        charsets->setEnabled(on);
        preview();
    });

    // Queued, because the chosen file follows the entry field only after its signal.
    if (auto *entry = findChild<QLineEdit *>("fileNameEdit"))
        connect(entry, &QLineEdit::textChanged, this, &file_dialog::preview, Qt::QueuedConnection);
    connect(this, &QFileDialog::directoryEntered, this, &file_dialog::preview, Qt::QueuedConnection);
}

void file_dialog::add_autostart_button(bool enabled)
{
    auto *button = new QPushButton{mnemonic_text("~Autostart")};
    button->setEnabled(enabled);
    // Without this, Enter could trigger Autostart while the button has the focus, instead of the
    // dialog's default button.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &file_dialog::autostart);
    grid().addWidget(button, grid().rowCount() - 1, 2);
}

void file_dialog::fill_kinds()
{
    // Clearing sets the index to -1 and so calls fill_filters while there are no kinds. The first
    // item added then calls it again with a valid one.
    kinds_->clear();
    for (const file_action_kind &kind : file_action_types(mode_)[types_->currentIndex()].kinds)
        kinds_->addItem(kind.name);
    // A single kind leaves nothing to choose, so its list is disabled.
    kinds_->setEnabled(kinds_->count() > 1);
}

void file_dialog::fill_filters()
{
    // With no kinds the action would hold an index of -1, which must not be used for a lookup.
    if (kinds_->count() == 0)
        return;
    filters_->clear();
    for (const file_filter &filter : file_action_filters(file_action_kind_of(mode_, action())))
        filters_->addItem(QString::fromStdString(file_filter_label(filter)), QString{filter.patterns});
}

// Images are opened by the emulation thread alone. An answer that comes after the choice has moved on is dropped.
void file_dialog::preview()
{
    const std::string path = show_contents_->isChecked() ? chosen_path() : std::string{};
    // Stores the new path and compares the old one in a single step. Typing and entering a folder
    // can both signal the same choice, and the second signal ends here.
    if (std::exchange(previewed_path_, path) == path)
        return;
    contents_->clear();
    if (!QFileInfo{path_to_qt(path)}.isFile())
        return;

    // The dialog may be closed before the answer comes, so it is held by a QPointer and looked at
    // just in the window thread. If A was asked for and B has been chosen since, the answer for A
    // no longer matches previewed_path_ and is dropped.
    emulation_request_post([dialog = QPointer{this}, path] {
        window_thread_post([dialog, path, lines = file_preview_lines(path)] {
            if (dialog && dialog->previewed_path_ == path)
                dialog->contents_->set_lines(lines);
        });
    });
}

void file_dialog::autostart()
{
    // The first line is the disk's name and the last its free blocks: both stand for the first program.
    const int line = contents_->selectedItems().isEmpty() ? 0 : contents_->currentRow();
    const unsigned program = line == contents_->count() - 1 ? 0 : line;
    const std::string path = chosen_path();
    if (!QFileInfo{path_to_qt(path)}.isFile())
        return;

    // The captures are by reference, which works because the call hands back the result before
    // this function goes on. On failure the dialog stays open.
    if (window_request_run([&] { return file_action_autostart(path, {}, program); }) >= 0)
        finish(path);
}

// Runs the chosen action and returns whether it succeeded; false keeps the dialog open, so the
// user can try another file or action.
bool file_dialog::use_file(const std::string &entered)
{
    const bool saving = mode_ == file_dialog_mode::save;
    const file_action chosen = action();
    // The question is about the name that will really be written, which the action may change from
    // the one entered. Refusing stops here, before anything has been done.
    if (saving && !may_overwrite(file_action_save_path(entered, chosen)))
        return false;

    const unsigned told = ui_errors_told();
    const int result = window_request_run([&] {
        // Loading and saving take the same arguments, so the condition picks the function and the
        // call is shared. The directory changes just after a successful action.
        if ((saving ? dlg_fileio_save_action : dlg_fileio_load_action)(entered, chosen) < 0)
            return -1;
        (void)host_fs_change_dir(std::string{util_split_path(entered).directory}); // the action is done either way
        return 0;
    });
    // An unchanged count means that the failure has not been told yet, so the general text for
    // this action is shown.
    if (result < 0 && ui_errors_told() == told)
        ui_error_box(file_action_failure_text(mode_, chosen));
    return result >= 0;
}

} // namespace

void dlg_fileio_dialog(QWidget *owner, file_dialog_mode mode, std::optional<file_action> preset)
{
    file_dialog{owner, mode, preset}.exec();
}
