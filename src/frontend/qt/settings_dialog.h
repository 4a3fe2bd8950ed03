// A modeless dialog whose controls follow the settings and the status, and change them through requests.
#pragma once

#include <QBoxLayout>
#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class settings_dialog : public QDialog
{
public:
    // The name of the setting that a control stands for at the moment; empty for none.
    using setting_name = std::function<std::string()>;

    // Makes and shows the dialog, unless the handle has one already.
    static void open_once(QPointer<settings_dialog> &handle, QWidget *owner, const char *title,
                          void (*build)(settings_dialog &));

    // Posts the request. All dialogs show the outcome once it has run.
    static void change(std::function<void()> request);
    static void change(const std::string &setting, int value);
    static void refresh_all();

    // The function is called whenever the dialog is to be brought up to date.
    void on_refresh(std::function<void()> show);

    QPushButton *button(const char *text, std::function<void()> pressed);
    QCheckBox *check_box(const char *text, const setting_name &setting);
    QRadioButton *radio_button(const char *text, std::function<bool()> is_chosen, std::function<void()> choose);
    QSpinBox *spin_box(int maximum, const setting_name &setting, int scale = 1);

    QVBoxLayout *const body = new QVBoxLayout;
    QHBoxLayout *const buttons = new QHBoxLayout; // to the left of "Close"

private:
    explicit settings_dialog(QWidget *owner);
    void refresh();

    std::vector<std::function<void()>> refreshers_;
};

// A framed row or column of controls.
QWidget *control_group(const char *title, QBoxLayout::Direction direction, const QWidgetList &controls);

// A label that keeps its room while it is hidden.
QLabel *indicator(const char *text);
