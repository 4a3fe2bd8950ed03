/*
 * Builds modeless dialogs whose controls mirror the settings and turn the user's input into
 * requests. Each control that shows a state registers a function for it, and refresh() runs these
 * on a timer, after a status change and after a finished change. A change runs as an emulation
 * request, publishes the settings and then posts back to the window thread. Until that arrives,
 * the count of changes under way holds refreshes back, so that controls do not show old values.
 */
#include "frontend/qt/settings_dialog.h"

#include "arch/os2/frontend.h"
#include "arch/os2/requests.h"
#include "arch/os2/ui_settings.h"
#include "core/resources.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/list_dialog.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <atomic>

namespace
{

// The menu, the monitor and auto-calibration change settings too.
constexpr std::chrono::milliseconds refresh_interval{200};

// While a change is on its way, a refresh would put its control back for a moment.
int changes_under_way = 0;

// However fast the machine runs, at most one of these waits for the window thread.
void status_changed()
{
    static std::atomic<bool> posted = false;
    // exchange() returns the old value, so of several callers only the first one posts.
    if (posted.exchange(true))
        return;
    window_thread_post([] {
        // Cleared before the refresh, so that a status change arriving during it posts another one
        // and is not lost.
        posted = false;
        settings_dialog::refresh_all();
    });
}

} // namespace

void dialogs_install()
{
    frontend.drive_status_changed = status_changed;
    frontend.tape_status_changed = status_changed;
    frontend.show_options = list_dialog_open_options;
}

settings_dialog::settings_dialog(QWidget *owner) : QDialog{owner}
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout{this};
    layout->addLayout(body);
    layout->addStretch();
    layout->addLayout(buttons);

    auto *timer = new QTimer{this};
    timer->callOnTimeout(this, [this] {
        if (changes_under_way == 0)
            refresh();
    });
    timer->start(refresh_interval);
}

void settings_dialog::open_once(QPointer<settings_dialog> &handle, QWidget *owner, const char *title,
                                void (*build)(settings_dialog &))
{
    // A closed dialog is deleted a little later, so the handle can still point to a hidden one.
    // That one is passed over and a new one made.
    if (handle && handle->isVisible()) {
        handle->raise();
        handle->activateWindow();
        return;
    }
    auto *dialog = new settings_dialog{owner};
    handle = dialog;
    dialog->setWindowTitle(title);
    build(*dialog);

    // Added after build(), so that the dialog's own buttons stand to the left of the stretch and
    // "Close" to the right.
    QPushButton *close = dialog->button("Close", [dialog] { dialog->close(); });
    dialog->buttons->addStretch();
    dialog->buttons->addWidget(close);
    close->setDefault(true);
    // Fills in the current values before the dialog is first seen.
    dialog->refresh();
    dialog->show();
}

// Has to be called on the window thread, because the counter is a plain int that is also lowered
// there. Publishing comes after the request and before the post, so that the refresh finds the new
// values. With two quick changes the count goes 2, 1, 0, and only the last step refreshes.
void settings_dialog::change(std::function<void()> request)
{
    changes_under_way++;
    emulation_request_post([request = std::move(request)] {
        request();
        ui_settings_publish();
        window_thread_post([] {
            changes_under_way--;
            refresh_all();
        });
    });
}

void settings_dialog::change(const std::string &setting, int value)
{
    change([setting, value] { resources_set_int(setting, value); });
}

void settings_dialog::refresh_all()
{
    if (changes_under_way > 0)
        return;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The class has no Q_OBJECT macro, so qobject_cast cannot pick out these dialogs.
        if (auto *dialog = dynamic_cast<settings_dialog *>(window))
            dialog->refresh();
    }
}

void settings_dialog::refresh()
{
    for (const std::function<void()> &show : refreshers_)
        show();
}

void settings_dialog::on_refresh(std::function<void()> show)
{
    refreshers_.push_back(std::move(show));
}

QPushButton *settings_dialog::button(const char *text, std::function<void()> pressed)
{
    auto *button = new QPushButton{mnemonic_text(text)};
    connect(button, &QPushButton::clicked, this, std::move(pressed));
    return button;
}

QCheckBox *settings_dialog::check_box(const char *text, const setting_name &setting)
{
    auto *box = new QCheckBox{mnemonic_text(text)};
    // clicked comes from the user and not from setChecked(), so a refresh posts no change. The
    // name is asked for at each click, as the control may stand for another setting by then.
    connect(box, &QCheckBox::clicked, this, [setting](bool checked) { change(setting(), checked); });
    on_refresh([box, setting] { box->setChecked(!setting().empty() && ui_setting_int(setting()) != 0); });
    return box;
}

QRadioButton *settings_dialog::radio_button(const char *text, std::function<bool()> is_chosen,
                                            std::function<void()> choose)
{
    auto *radio = new QRadioButton{mnemonic_text(text)};
    connect(radio, &QRadioButton::clicked, this, [choose = std::move(choose)] {
        choose();
        // Puts the buttons right at once if choose() posted nothing. Otherwise this returns early,
        // and the end of the change refreshes them.
        refresh_all();
    });
    on_refresh([radio, is_chosen = std::move(is_chosen)] {
        // Qt would not let the last button of a group be unchecked.
        radio->setAutoExclusive(false);
        radio->setChecked(is_chosen());
        radio->setAutoExclusive(true);
    });
    return radio;
}

// The maximum is in displayed units. With a scale of 100, a setting of 250 shows as 2, and
// choosing 3 stores 300.
QSpinBox *settings_dialog::spin_box(int maximum, const setting_name &setting, int scale)
{
    auto *box = new QSpinBox;
    box->setMaximum(maximum);
    box->setKeyboardTracking(false);
    connect(box, &QSpinBox::valueChanged, this, [setting, scale](int value) { change(setting(), value * scale); });
    on_refresh([box, setting, scale] {
        // Unlike clicked, valueChanged is also sent by setValue(), and would post a change at each
        // refresh.
        const QSignalBlocker quiet{box};
        // A box with the focus is left alone, so that a number being typed is not overwritten.
        if (!box->hasFocus())
            box->setValue(ui_setting_int(setting()) / scale);
    });
    return box;
}

QWidget *control_group(const char *title, QBoxLayout::Direction direction, const QWidgetList &controls)
{
    auto *group = new QGroupBox{title};
    auto *layout = new QBoxLayout{direction, group};
    for (QWidget *control : controls)
        layout->addWidget(control);
    layout->addStretch();
    return group;
}

QLabel *indicator(const char *text)
{
    auto *label = new QLabel{text};
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    return label;
}
