// The joystick dialog, and its two for calibration and key sets.
#include "arch/os2/dialog_rules.h"
#include "arch/os2/joystick_os2.h"
#include "arch/os2/ui_settings.h"
#include "core/heap.h"
#include "core/resources.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/settings_dialog.h"
#include "frontend/qt/widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace
{

// Indexed by port, counted from 0. Each setting is a set of device bits, so one port can have
// several devices at once.
constexpr const char *port_settings[] = {"JoyDevice1", "JoyDevice2"};
constexpr int max_threshold = 1024;

struct port_device {
    const char *text;
    int bit;
};

constexpr port_device port_devices[] = {
    {"Joy#1", joystick_device_a},           {"Joy#2", joystick_device_b},           {"NumPad", joystick_device_keypad},
    {"KeySet#1", joystick_device_key_set1}, {"KeySet#2", joystick_device_key_set2},
};

// A control's place in a compass of three by three cells. add_compass gives each cell two grid
// rows, the label above and the control below.
struct compass_field {
    const char *label;
    const char *direction; // the end of the setting's name
    int row;
    int column;
};

constexpr compass_field threshold_fields[] = {
    {"Up", "up", 0, 1}, {"Left", "left", 1, 0}, {"Right", "right", 1, 2}, {"Down", "down", 2, 1}};

constexpr compass_field key_fields[] = {
    {"NW", "NorthWest", 0, 0}, {"N", "North", 0, 1},   {"NE", "NorthEast", 0, 2},
    {"W", "West", 1, 0},       {"Fire", "Fire", 1, 1}, {"E", "East", 1, 2},
    {"SW", "SouthWest", 2, 0}, {"S", "South", 2, 1},   {"SE", "SouthEast", 2, 2},
};

// Two devices of a kind, of which a dialog shows one.
struct device_pair {
    std::array<port_device, 2> devices;
    int shown = 0;

    // The two port settings are joined with OR before the bit is tested, so a device counts as
    // used whichever port has it.
    bool is_used(int index) const
    {
        return (ui_setting_int(port_settings[0]) | ui_setting_int(port_settings[1])) & devices[index].bit;
    }
};

// The choosers, the setting names and the refresh functions share these. They live outside the
// dialogs, so the last choice outlasts a closed dialog, and the references that the lambdas hold
// stay valid.
device_pair joysticks{{{{"Joy#1", joystick_device_a}, {"Joy#2", joystick_device_b}}}};
device_pair key_sets{{{{"Set#1", joystick_device_key_set1}, {"Set#2", joystick_device_key_set2}}}};

QPointer<settings_dialog> joystick_dialog;
QPointer<settings_dialog> calibration_dialog;
QPointer<settings_dialog> keyset_dialog;

// Takes the key that is pressed in it. Tab, Shift+Tab and Escape keep their use, so Shift counts when it is released.
class key_field : public QLineEdit
{
public:
    // The setting is a function, not a fixed name, because the same field serves both key sets:
    // the name is worked out for each key taken.
    explicit key_field(settings_dialog::setting_name setting) : setting_{std::move(setting)}
    {
        // The handlers below keep typed characters out already. Read-only keeps out pasted text
        // too, so the field shows what the last refresh wrote.
        setReadOnly(true);
        setAlignment(Qt::AlignCenter);
    }

private:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Any other key clears the flag. Shift down, A down, A up, Shift up thus takes A at its
        // press and nothing at the release of Shift.
        shift_is_alone_ = event->key() == Qt::Key_Shift;
        if (event->key() == Qt::Key_Escape)
            event->ignore();
        else if (!shift_is_alone_)
            take(*event);
    }

    void keyReleaseEvent(QKeyEvent *event) override
    {
        // The exchange clears the flag whichever key is released, so one press of Shift is taken
        // at most once.
        if (std::exchange(shift_is_alone_, false) && event->key() == Qt::Key_Shift)
            take(*event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        // Shift+Tab moves the focus away while Shift is still down. Without this the flag would
        // stay set in a field that no longer sees the release.
        shift_is_alone_ = false;
        QLineEdit::focusOutEvent(event);
    }

    void take(const QKeyEvent &event) { settings_dialog::change(setting_(), key_scan_code(event)); }

    settings_dialog::setting_name setting_;
    bool shift_is_alone_ = false;
};

QCheckBox *device_box(settings_dialog &dialog, const char *port, int bit)
{
    auto *box = new QCheckBox;
    // clicked comes from the user alone. The setChecked of a refresh does not emit it, so a
    // refresh does not write the setting back.
    QObject::connect(box, &QCheckBox::clicked, [port, bit](bool checked) {
        settings_dialog::change([=] {
            // The setting is read in the same change that writes it, and the other devices' bits
            // are kept. With a setting of 5 and a bit of 4, others is 1: checking writes 5,
            // unchecking writes 1.
            const int others = resources_get_int(port).value_or(0) & ~bit;
            resources_set_int(port, checked ? others | bit : others);
        });
    });
    dialog.on_refresh([box, port, bit] {
        // Only the two joysticks can be missing. For the keypad and the key sets the mask in
        // brackets gives 0, so their boxes stay enabled. A missing joystick that is set keeps its
        // check mark in the disabled box.
        const bool missing = bit & (joystick_device_a | joystick_device_b) & ~joystick_os2_found_mask();
        box->setChecked(ui_setting_int(port) & bit);
        box->setEnabled(!missing);
    });
    return box;
}

void swap_ports()
{
    // Kept aside because the next line overwrites it. Both writes belong to one change; ports with
    // 1 and 4 end up with 4 and 1, and a setting without a value counts as 0.
    const int first = resources_get_int(port_settings[0]).value_or(0);
    resources_set_int(port_settings[0], resources_get_int(port_settings[1]).value_or(0));
    resources_set_int(port_settings[1], first);
}

void build_joystick_dialog(settings_dialog &dialog)
{
    auto *grid = new QGridLayout;
    dialog.body->addLayout(grid);
    for (const int port : {0, 1}) {
        // Ports count from 0 in the settings but from 1 in the heading. The same shift leaves grid
        // column 0 to the device names and row 0 to the headings.
        const QString heading = QString{"Port#%1"}.arg(port + 1);
        grid->addWidget(new QLabel{heading}, 0, port + 1, Qt::AlignCenter);
        for (int row = 1; const port_device &device : port_devices) {
            QCheckBox *box = device_box(dialog, port_settings[port], device.bit);
            // The box has no text of its own, so a screen reader would have nothing to say; this
            // gives it "Port#1 Joy#1", for example.
            box->setAccessibleName(heading + ' ' + device.text);
            grid->addWidget(box, row++, port + 1, Qt::AlignCenter);
        }
    }
    for (int row = 1; const port_device &device : port_devices)
        grid->addWidget(new QLabel{device.text}, row++, 0);

    QPushButton *calibrate = dialog.button("Calib", [&dialog] { joystick_calibration_dialog_open(&dialog); });
    dialog.on_refresh([calibrate] { calibrate->setEnabled(joystick_os2_found_mask() != 0); });
    dialog.buttons->addWidget(dialog.button("Swap", [] { settings_dialog::change(swap_ports); }));
    dialog.buttons->addWidget(calibrate);
    dialog.buttons->addWidget(dialog.button("Keyset", [&dialog] { joystick_keyset_dialog_open(&dialog); }));
}

void add_pair_chooser(settings_dialog &dialog, device_pair &pair)
{
    // Both dialogs call this function before they add their fields, so the refresh that settles
    // pair.shown is registered ahead of those that read it.
    dialog.on_refresh(
        [&pair] { pair.shown = joystick_dialog_selection(pair.shown, pair.is_used(0), pair.is_used(1)); });

    auto *row = new QHBoxLayout;
    dialog.body->addLayout(row);
    for (const int index : {0, 1}) {
        QRadioButton *radio = dialog.radio_button(
            pair.devices[index].text, [&pair, index] { return pair.shown == index; },
            [&pair, index] { pair.shown = index; });
        dialog.on_refresh([&pair, radio, index] { radio->setEnabled(pair.is_used(index)); });
        row->addWidget(radio);
    }
}

// Returns the widget around the fields, so that the caller can enable or disable them together.
QWidget *add_compass(settings_dialog &dialog, std::span<const compass_field> fields,
                     QWidget *(*make_field)(settings_dialog &, const char *direction))
{
    auto *compass = new QWidget;
    auto *grid = new QGridLayout{compass};
    for (const compass_field &field : fields) {
        QWidget *control = make_field(dialog, field.direction);
        control->setAccessibleName(field.label);
        // Cell row 1 has its label in grid row 2 and its control in grid row 3.
        grid->addWidget(new QLabel{field.label}, 2 * field.row, field.column, Qt::AlignCenter);
        grid->addWidget(control, 2 * field.row + 1, field.column);
    }
    dialog.body->addWidget(compass);
    return compass;
}

QWidget *make_threshold_field(settings_dialog &dialog, const char *direction)
{
    // The name depends on the joystick shown when it is asked for. With shown at 1 and "up" it is
    // "JoyBup", so four fields serve both joysticks.
    return dialog.spin_box(max_threshold,
                           [direction] { return heap_format_string("Joy%c%s", 'A' + joysticks.shown, direction); });
}

QPushButton *calibration_button(settings_dialog &dialog, const char *text, bool starts)
{
    return dialog.button(text, [starts] {
        // The joystick is copied at the click, so the change applies to the one the user saw, even
        // if the choice moves before it runs.
        settings_dialog::change([starts, shown = joysticks.shown] { joystick_os2_set_calibrating(shown, starts); });
    });
}

void build_calibration_dialog(settings_dialog &dialog)
{
    add_pair_chooser(dialog, joysticks);
    QWidget *thresholds = add_compass(dialog, threshold_fields, make_threshold_field);
    QPushButton *start = calibration_button(dialog, "Start", true);
    QPushButton *stop = calibration_button(dialog, "Stop", false);
    // Makes the same call as Start. The two differ in when they are enabled: Start before a
    // calibration, Reset during one.
    QPushButton *reset = calibration_button(dialog, "Reset", true);
    dialog.body->addWidget(control_group("Autocalibration", QBoxLayout::LeftToRight, {start, stop, reset}));

    dialog.on_refresh([=] {
        const bool used = joysticks.is_used(joysticks.shown);
        const bool calibrating = joystick_os2_get_calibrating(joysticks.shown);
        // The thresholds are locked while calibration runs, and everything here is disabled for a
        // joystick that no port uses.
        thresholds->setEnabled(used && !calibrating);
        start->setEnabled(used && !calibrating);
        stop->setEnabled(used && calibrating);
        reset->setEnabled(used && calibrating);
    });
}

QWidget *make_key_field(settings_dialog &dialog, const char *direction)
{
    // With key set 0 shown and "NorthWest" this gives "KeySet1NorthWest". The key field and the
    // refresh each get a copy, so they agree on the setting.
    const auto setting = [direction] { return heap_format_string("KeySet%d%s", key_sets.shown + 1, direction); };
    auto *field = new key_field{setting};
    dialog.on_refresh([field, setting] { field->setText(QString::asprintf("%03d", ui_setting_int(setting()))); });
    return field;
}

void build_keyset_dialog(settings_dialog &dialog)
{
    add_pair_chooser(dialog, key_sets);
    QWidget *keys = add_compass(dialog, key_fields, make_key_field);
    dialog.on_refresh([keys] { keys->setEnabled(key_sets.is_used(key_sets.shown)); });
}

} // namespace

// The other two are its children, and go with it.
void joystick_dialog_open(QWidget *owner)
{
    settings_dialog::open_once(joystick_dialog, owner, "Joystick Setup", build_joystick_dialog);
}

void joystick_calibration_dialog_open(QWidget *owner)
{
    settings_dialog::open_once(calibration_dialog, owner, "Joystick Calibration", build_calibration_dialog);
}

void joystick_keyset_dialog_open(QWidget *owner)
{
    settings_dialog::open_once(keyset_dialog, owner, "Joystick Keysets", build_keyset_dialog);
}
