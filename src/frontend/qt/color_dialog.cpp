// The colour dialog. The picture follows its sliders as they move.
#include "arch/os2/dialog_rules.h"
#include "arch/os2/ui_settings.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/settings_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace
{

QPointer<settings_dialog> color_dialog;

// A position times the row's step is the setting's value, and a refresh divides it back. With a
// step of 10, position 50 stores 500, and 500 shows as 50.
QSlider *slider_for(settings_dialog &dialog, const color_slider &row)
{
    auto *slider = new QSlider{Qt::Horizontal};
    slider->setObjectName(row.setting);
    slider->setMaximum(color_slider::last_position);
    slider->setMinimumWidth(color_slider::last_position * 3 / 2);
    // Puts ticks at the start, middle and end, under the three labels of the scale.
    slider->setTickInterval(color_slider::last_position / 2);
    slider->setTickPosition(QSlider::TicksAbove);
    QObject::connect(slider, &QSlider::valueChanged,
                     [row](int position) { settings_dialog::change(row.setting, position * row.step); });
    dialog.on_refresh([slider, row] {
        // Without the blocker, setting the slider would count as a move and write the value back,
        // rounded to a whole step: a stored 505 would turn into 500.
        const QSignalBlocker quiet{slider};
        slider->setValue(ui_setting_int(row.setting) / row.step);
    });
    return slider;
}

// Changes the settings only; the sliders catch up through their refresh actions.
void restore_defaults()
{
    for (const color_slider &row : color_sliders)
        settings_dialog::change(row.setting, row.default_value);
}

void build(settings_dialog &dialog)
{
    auto *scale = new QHBoxLayout;
    // Equal shares of the width put the labels over the slider's start, middle and end.
    scale->addWidget(new QLabel{"0"}, 1, Qt::AlignLeft);
    scale->addWidget(new QLabel{"1.0"}, 1, Qt::AlignHCenter);
    scale->addWidget(new QLabel{"2.0"}, 1, Qt::AlignRight);

    auto *form = new QFormLayout;
    dialog.body->addLayout(form);
    form->addRow(new QLabel, scale);
    for (const color_slider &row : color_sliders)
        form->addRow(row.label, slider_for(dialog, row));
    dialog.buttons->addWidget(dialog.button("Defaults", restore_defaults));
}

} // namespace

void color_dialog_open(QWidget *owner)
{
    settings_dialog::open_once(color_dialog, owner, "Video Color Settings", build);
}
