// The datasette dialog: the recorder's keys, counter and settings.
#include "arch/os2/dialog_rules.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/settings_dialog.h"
#include "media/datasette/tape.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

namespace
{

constexpr unsigned datasette_unit = 1;
constexpr int field_maximum = 999;
// The delay field counts in hundreds of cycles, so 25 in it stands for 2500 cycles.
constexpr int delay_step_cycles = 100;

// One button of the recorder. The description serves as tool tip and as accessible name, which
// matters where the text is only a symbol.
struct tape_key {
    const char *text;
    const char *description;
    datasette_command command;
};

constexpr tape_key tape_keys[] = {
    {"Rec", "Record", datasette_command::record},
    {"<<", "Rewind", datasette_command::rewind},
    {"#", "Stop", datasette_command::stop},
    {">", "Play", datasette_command::play},
    {">>", "Fast forward", datasette_command::forward},
    {"Reset", "Stop and rewind to the start", datasette_command::reset},
};
// Kept apart from the row of keys; its button shows an icon instead of text.
constexpr tape_key counter_key{"", "Reset the counter", datasette_command::reset_counter};

QPointer<settings_dialog> datasette_dialog;

// Builds a button whose command goes through settings_dialog::change, and whose refresh action
// enables it only while the recorder's state permits that command. Both lambdas hold a copy of the
// command, not a reference to the key.
QPushButton *key_button(settings_dialog &dialog, const tape_key &key)
{
    const datasette_command command = key.command;
    QPushButton *button =
        dialog.button(key.text, [command] { settings_dialog::change([command] { datasette_control(command); }); });
    button->setToolTip(key.description);
    button->setAccessibleName(key.description);
    dialog.on_refresh([button, command] { button->setEnabled(datasette_button_enabled(command, ui_status())); });
    return button;
}

void add_recorder(settings_dialog &dialog)
{
    auto *counter = new QLabel;
    counter->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QLabel *motor = indicator("Motor on");
    dialog.on_refresh([counter, motor] {
        // One snapshot serves both widgets, so the counter and the motor lamp show the same
        // moment.
        const ui_status_state status = ui_status();
        // At least three digits, so 7 reads 007.
        counter->setText(QString::asprintf("%03d", status.tape_counter));
        counter->setEnabled(status.tape_present);
        // A running motor is shown only with a tape in the recorder.
        motor->setVisible(status.tape_motor && status.tape_present);
    });

    auto *keys = new QHBoxLayout;
    dialog.body->addLayout(keys);
    // The buttons stand in the order of the table.
    for (const tape_key &key : tape_keys)
        keys->addWidget(key_button(dialog, key));

    auto *row = new QHBoxLayout;
    dialog.body->addLayout(row);
    QPushButton *reset_counter = key_button(dialog, counter_key);
    reset_counter->setIcon(dialog.style()->standardIcon(QStyle::SP_BrowserReload));
    row->addWidget(counter);
    row->addWidget(reset_counter);
    row->addStretch();
    row->addWidget(motor);
}

void build(settings_dialog &dialog)
{
    add_recorder(dialog);

    // Each field names its setting through a function. The delay also passes its step, while the
    // gap is in single cycles, as the suffixes say.
    QSpinBox *delay = dialog.spin_box(
        field_maximum, [] { return "DatasetteZeroGapDelay"; }, delay_step_cycles);
    QSpinBox *gap = dialog.spin_box(field_maximum, [] { return "DatasetteSpeedTuning"; });
    delay->setSuffix(" x100 cycles");
    gap->setSuffix(" cycles");

    auto *form = new QFormLayout;
    dialog.body->addLayout(form);
    form->addRow(dialog.check_box("Reset Datasette with CPU", [] { return "DatasetteResetWithCPU"; }));
    form->addRow("0-Delay", delay);
    form->addRow("Gap offset", gap);

    // The dialog is captured by reference as the owner of the file dialog; the button is part of
    // it and can't be pressed once it is gone.
    dialog.buttons->addWidget(dialog.button(
        "Attach", [&dialog] { dlg_fileio_dialog(&dialog, file_dialog_mode::open, file_action{open_tape}); }));
    // Detaching goes through settings_dialog::change, as the recorder's keys do.
    dialog.buttons->addWidget(
        dialog.button("Detach", [] { settings_dialog::change([] { tape_image_detach(datasette_unit); }); }));
}

} // namespace

void datasette_dialog_open(QWidget *owner)
{
    // The pointer handed over is the file's own QPointer, which is null again once the dialog is
    // destroyed.
    settings_dialog::open_once(datasette_dialog, owner, "Datasette Control", build);
}
