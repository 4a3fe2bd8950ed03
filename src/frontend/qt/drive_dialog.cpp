// The drive dialog: the image, drive and file system of one unit at a time.
#include "arch/os2/dialog_rules.h"
#include "arch/os2/ui.h"
#include "arch/os2/ui_settings.h"
#include "core/control/fliplist.h"
#include "core/heap.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/settings_dialog.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"
#include "media/bus/attach.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace
{

// Units 8 to 11 are the range of the radio buttons. Tables and action kinds that start at 0 are
// reached with unit - first_unit, so unit 10 uses entry 2.
constexpr int first_unit = 8;
constexpr int last_unit = 11;
constexpr int max_folder_length = 255;
constexpr int image_list_columns = 40;
constexpr auto across = QBoxLayout::LeftToRight;
constexpr auto down = QBoxLayout::TopToBottom;

// A QPointer turns null by itself when the dialog is deleted. It also serves as the owner of the
// file and image dialogs opened from here.
QPointer<settings_dialog> drive_dialog;
// The controls are built once and read this on each refresh or click, so changing it turns the
// whole dialog to another unit. It outlives the dialog, which therefore opens again on the unit
// shown last.
int unit = first_unit;
// Filled by the answer that show_unit gets. Until that arrives, the list still holds the types of
// the unit shown before, or nothing at first.
std::vector<drive_type_choice> allowed_types;

// Returns a function rather than a name, because the unit may change after the control is built.
// With unit 9, "FileSystemDevice%d" gives "FileSystemDevice9" at the time of the call.
settings_dialog::setting_name unit_setting(const char *format)
{
    return [format] { return heap_format_string(format, unit); };
}

// Gives "Drive8Type" for unit 8 and the name "Type", but an empty name while the unit has no
// drive. Code that reads a value through it has to test for the empty name first.
settings_dialog::setting_name drive_setting(const std::string &name)
{
    return [name] { return drive_setup_has_drive(unit) ? "Drive" + std::to_string(unit) + name : std::string{}; };
}

void change_unit(std::function<void(int unit)> request)
{
    // bind_front copies the unit at the time of the call, so a request keeps its unit even if
    // another one is chosen before it runs.
    settings_dialog::change(std::bind_front(std::move(request), unit));
}

// The types that a unit may have depend on the machine and its ROMs, so the emulation thread is asked.
void show_unit()
{
    // The options are settled before the types are asked for, both for the unit passed in. The
    // types are computed while this request runs, and only the finished list is posted back, since
    // allowed_types is read by the controls in the window thread.
    change_unit([](int shown) {
        drive_setup_settle_p00_options(shown);
        window_thread_post([types = drive_setup_types(shown)] { allowed_types = types; });
    });
}

QCheckBox *showing_unit_again(QCheckBox *box)
{
    // clicked comes from the user and not from setChecked, so a refresh that sets the box does not
    // ask for the types again.
    QObject::connect(box, &QCheckBox::clicked, show_unit);
    return box;
}

// Ties a list of controls to one flag of drive_setup_enabling, named by a pointer to member. The
// flags are worked out anew on each refresh from the current unit and its settings, so callers
// need not react to changes themselves.
void enable_while(settings_dialog &dialog, bool drive_setup_enabling::*rule, const QWidgetList &controls)
{
    dialog.on_refresh([rule, controls] {
        const drive_setup_enabling enabled = drive_setup_enabled(
            unit, ui_setting_int("DriveTrueEmulation"), ui_setting_int(unit_setting("FileSystemDevice%d")()),
            ui_setting_int(unit_setting("FSDevice%dConvertP00")()));
        for (QWidget *control : controls)
            control->setEnabled(enabled.*rule);
    });
}

// A list that is open stays undisturbed as long as its entries are the same.
void set_entries(QComboBox &list, const QStringList &entries)
{
    // The texts now in the list are gathered to compare them with the wanted ones, order included.
    QStringList shown;
    for (int i = 0; i < list.count(); i++)
        shown.append(list.itemText(i));
    if (shown == entries)
        return;
    // Refilling an emptied list makes its first entry the current one, so callers select the right
    // entry after this call, not before.
    list.clear();
    list.addItems(entries);
}

void add_status_row(settings_dialog &dialog)
{
    auto *row = new QHBoxLayout;
    row->addWidget(showing_unit_again(dialog.check_box("True Drive Emulation", [] { return "DriveTrueEmulation"; })));
    row->addStretch();
    for (const unsigned drive : {0, 1}) {
        QLabel *track = indicator("00");
        track->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        // The width of "00" is fixed as the minimum, so the row does not shift when the track
        // changes between one and two digits.
        track->setMinimumWidth(track->sizeHint().width());
        track->setToolTip(QString{"Track of drive %1"}.arg(first_unit + drive));
        QWidget *half_track = indicator("+");
        QWidget *led = indicator(drive == 0 ? "LED8" : "LED9");
        for (QWidget *part : QWidgetList{track, half_track, led})
            row->addWidget(part);

        dialog.on_refresh([=] {
            const ui_status_state status = ui_status();
            // The shift binds tighter than the &, so this picks one bit per drive: a value of 2
            // means that drive 0 is off and drive 1 is on.
            const bool enabled = status.enabled_drives >> drive & 1;
            // The position counts in half tracks. A value of 37 shows 18 with the "+" beside it,
            // and 36 shows 18 without it.
            track->setNum(int(status.drives[drive].half_track / 2));
            track->setVisible(enabled);
            half_track->setVisible(enabled && status.drives[drive].half_track % 2 != 0);
            led->setVisible(enabled && status.drives[drive].leds != 0);
        });
    }
    dialog.body->addLayout(row);
}

void add_unit_row(settings_dialog &dialog)
{
    QWidgetList radios;
    for (int each = first_unit; each <= last_unit; each++) {
        // The unit has to be set before show_unit, which binds the value it finds there.
        const auto choose = [each] {
            unit = each;
            show_unit();
        };
        radios.append(dialog.radio_button(
            std::to_string(each).c_str(), [each] { return unit == each; }, choose));
    }
    dialog.body->addWidget(control_group("Unit:", across, radios));
}

// The empty entry of the list means no image and detaches. Otherwise the count of errors told is
// taken before the attempt, and the general message appears just when attaching failed and that
// count is unchanged. If it went from 3 to 4, the user has already seen a reason and gets no
// second box.
void attach_from_list(const std::string &image)
{
    if (image.empty())
        change_unit(attach_detach_disk_image);
    else if (const unsigned told = ui_errors_told();
             window_request_run([&image, shown = unit] { return attach_disk_image(shown, image); }) < 0 &&
             ui_errors_told() == told)
        ui_error_box("Cannot attach specified file.");
}

void attach_from_file_dialog()
{
    // The preset fixes the action to attaching a disk, with the unit as its kind: unit 9 passes 1.
    // The file dialog then locks both of its action lists.
    dlg_fileio_dialog(drive_dialog, file_dialog_mode::open, file_action{open_disk, unit - first_unit});
}

void add_image_row(settings_dialog &dialog)
{
    auto *images = new QComboBox;
    images->setObjectName("images");
    // The width follows the fixed number of columns and not the longest path, so a long image name
    // cannot widen the dialog.
    images->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    images->setMinimumContentsLength(image_list_columns);
    // textActivated is sent for a choice by the user, even of the entry already shown, and not for
    // setCurrentIndex. The refresh below can therefore select an entry without attaching it.
    QObject::connect(images, &QComboBox::textActivated,
                     [](const QString &image) { attach_from_list(path_from_qt(image)); });
    dialog.on_refresh([images] {
        const ui_status_state status = ui_status();
        const QString current = path_to_qt(status.current_images[unit - first_unit]);
        QStringList entries;
        for (const std::string &image : status.recent_images)
            entries.append(path_to_qt(image));
        // The attached image may be missing from the recent ones. Adding it makes sure that
        // indexOf below finds it.
        if (!current.isEmpty() && !entries.contains(current))
            entries.append(current);
        // The empty entry at the end is what shows when nothing is attached, and choosing it
        // detaches the image.
        entries.append(QString{});
        set_entries(*images, entries);
        // This also repairs the selection after set_entries has refilled the list and left its
        // first entry current.
        if (images->currentText() != current)
            images->setCurrentIndex(int(entries.indexOf(current)));
    });

    auto *row = new QHBoxLayout;
    row->addWidget(images, 1);
    row->addWidget(dialog.button("...", attach_from_file_dialog));
    row->addWidget(dialog.check_box("Readonly", unit_setting("AttachDevice%dReadonly")));
    dialog.body->addLayout(row);
}

void add_image_buttons(settings_dialog &dialog)
{
    // Both calls are wrapped to take just the unit, the one argument that change_unit supplies.
    const auto flip = [](int shown) { fliplist_flip(shown, true); };
    const auto remove = [](int shown) { fliplist_remove_image(shown); };

    auto *row = new QHBoxLayout;
    row->addWidget(control_group("Image:", across,
                                 {dialog.button("Create", [] { create_image_dialog(drive_dialog); }),
                                  dialog.button("Attach", attach_from_file_dialog),
                                  dialog.button("Detach", [] { change_unit(attach_detach_disk_image); })}));
    row->addWidget(control_group("Fliplist:", across,
                                 {dialog.button("Add", [] { change_unit(drive_setup_add_to_fliplist); }),
                                  dialog.button("Remove", [remove] { change_unit(remove); }),
                                  dialog.button("Flip", [flip] { change_unit(flip); })}));
    dialog.body->addLayout(row);
}

QComboBox *type_list(settings_dialog &dialog)
{
    auto *types = new QComboBox;
    types->setObjectName("types");
    types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const settings_dialog::setting_name setting = drive_setting("Type");
    QObject::connect(types, &QComboBox::activated, [setting](int index) {
        // The types can be replaced between two refreshes, so an index from the shown list may lie
        // past the end of the new one. Such a choice is ignored.
        if (size_t(index) < allowed_types.size())
            settings_dialog::change(setting(), allowed_types[index].type);
    });
    dialog.on_refresh([types, setting] {
        // A unit without a drive has an empty setting name and counts as type 0. If no allowed
        // type matches, chosen stays 0 and the first entry is shown.
        const int type = setting().empty() ? 0 : ui_setting_int(setting());
        QStringList entries;
        int chosen = 0;
        for (const drive_type_choice &choice : allowed_types) {
            if (choice.type == type)
                chosen = int(entries.size());
            entries.append(choice.text);
        }
        set_entries(*types, entries);
        if (types->currentIndex() != chosen)
            types->setCurrentIndex(chosen);
    });
    return types;
}

// The buttons stand for the values from 0 up.
QWidget *choice_group(settings_dialog &dialog, const char *title, const settings_dialog::setting_name &setting,
                      std::initializer_list<const char *> texts)
{
    QWidgetList radios;
    for (const char *text : texts) {
        // The number of buttons made so far is the value of the next one, so the order of the
        // texts matters. For "None", "Skip Cycles" and "Trap Idle" the values are 0, 1 and 2.
        const int value = int(radios.size());
        // Without a drive the setting name is empty and none of the buttons is checked.
        radios.append(dialog.radio_button(
            text, [=] { return !setting().empty() && ui_setting_int(setting()) == value; },
            [=] { settings_dialog::change(setting(), value); }));
    }
    return control_group(title, down, radios);
}

void add_drive_options(settings_dialog &dialog)
{
    QWidgetList memories;
    // Makes five boxes, one for each 8 kB block. The first is labelled "$2000-$3FFF" and sets
    // RAM2000 of the drive, the last "$A000-$BFFF" and RAMA000.
    for (unsigned start = 0x2000; start <= 0xa000; start += 0x2000) {
        memories.append(dialog.check_box(heap_format_string("$%04X-$%04X", start, start + 0x1fff).c_str(),
                                         drive_setting(heap_format_string("RAM%04X", start))));
    }
    const QWidgetList groups{
        control_group("Drive Type:", down,
                      {type_list(dialog), dialog.check_box("Parallel Cable", drive_setting("ParallelCable"))}),
        choice_group(dialog, "Idle Method:", drive_setting("IdleMethod"), {"None", "Skip Cycles", "Trap Idle"}),
        choice_group(dialog, "Extend 40 Track Image:", drive_setting("ExtendImagePolicy"), {"Never", "Ask", "Always"}),
    };
    auto *row = new QHBoxLayout;
    for (QWidget *group : groups)
        row->addWidget(group);
    dialog.body->addLayout(row);

    QWidget *memory_group = control_group("Enable 8kB Memory Extension:", across, memories);
    dialog.body->addWidget(memory_group);
    // Disabling a group disables the controls inside it, so the groups are enough here.
    enable_while(dialog, &drive_setup_enabling::drive_options, groups + QWidgetList{memory_group});
}

// The folder is set with each edit, and checked once the entry is finished. The base directory is
// shared by the handlers, because they must agree on what a relative name means.
QLineEdit *folder_field(settings_dialog &dialog)
{
    auto *folder = new QLineEdit;
    folder->setObjectName("folder");
    folder->setMaxLength(max_folder_length);

    // Every folder on the way becomes the current one, so a relative name counts from where the typing began.
    const auto base = std::make_shared<QDir>();
    // textEdited is not sent for setText, so a refresh does not write the folder back. With a base
    // of /home/a, typing "disks" sets /home/a/disks, whatever the current directory has become
    // meanwhile.
    QObject::connect(folder, &QLineEdit::textEdited, [base](const QString &text) {
        const std::string path = path_from_qt(base->absoluteFilePath(text));
        if (!text.isEmpty())
            change_unit([path](int shown) { drive_setup_set_folder(shown, path); });
    });
    // Only the whole name is judged: the ones on the way to it need not name a folder.
    QObject::connect(folder, &QLineEdit::editingFinished, [folder, base] {
        // editingFinished also comes when the field loses focus without a change, which isModified
        // filters out.
        if (folder->isModified() && !folder->text().isEmpty())
            change_unit([path = path_from_qt(base->absoluteFilePath(folder->text()))](int shown) {
                drive_setup_check_folder(shown, path);
            });
        // Cleared so that pressing Enter and then leaving the field does not check the same name
        // twice.
        folder->setModified(false);
    });
    dialog.on_refresh([folder, base] {
        // While the field has the focus, both the text being typed and the base stay as they are.
        // The base moves to the current directory again at the first refresh after that.
        if (folder->hasFocus())
            return;
        *base = QDir::current();
        folder->setText(path_to_qt(ui_setting_string(unit_setting("FSDevice%dDir")())));
    });
    return folder;
}

void add_file_system_options(settings_dialog &dialog)
{
    QCheckBox *access =
        showing_unit_again(dialog.check_box("Allow filesystem access", unit_setting("FileSystemDevice%d")));
    QLineEdit *folder = folder_field(dialog);
    QCheckBox *use_p00 =
        showing_unit_again(dialog.check_box("Allow use of p00-files", unit_setting("FSDevice%dConvertP00")));
    QCheckBox *save_p00 = dialog.check_box("Save p00-type-files", unit_setting("FSDevice%dSaveP00"));
    QCheckBox *hide = dialog.check_box("Hide non-p00-files", unit_setting("FSDevice%dHideCBMFiles"));
    // The three rules differ: access depends on one flag, the folder and p00 boxes on a second,
    // and hiding files on a third.
    enable_while(dialog, &drive_setup_enabling::file_system, {access});
    enable_while(dialog, &drive_setup_enabling::file_system_options, {folder, use_p00, save_p00});
    enable_while(dialog, &drive_setup_enabling::hide_files, {hide});

    auto *grid = new QGridLayout;
    dialog.body->addLayout(grid);
    grid->addWidget(access, 0, 0);
    grid->addWidget(folder, 0, 1, 1, 2);
    grid->addWidget(use_p00, 1, 0);
    grid->addWidget(save_p00, 1, 1);
    grid->addWidget(hide, 1, 2);
}

// The order of the calls is the order of the rows from top to bottom. show_unit comes last and
// asks for the types of the unit kept from the previous time; the type list is filled on a refresh
// after the answer.
void build(settings_dialog &dialog)
{
    add_status_row(dialog);
    add_unit_row(dialog);
    add_image_row(dialog);
    add_image_buttons(dialog);
    add_drive_options(dialog);
    add_file_system_options(dialog);
    show_unit();
}

} // namespace

void drive_dialog_open(QWidget *owner)
{
    settings_dialog::open_once(drive_dialog, owner, "Drive Setup", build);
}
