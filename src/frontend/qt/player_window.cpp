/*
 * Shows what the tune player is doing and sends the user's choice of tune back as a request. The
 * slots of the frontend record hand their work to the window thread, where refresh() takes a
 * display record and copies its texts into the labels. A choice goes the other way, from the spin
 * box through a timer to the "PSIDTune" request. player_open has to come first, because the other
 * two slots use the window that it makes.
 */
#include "frontend/qt/player_window.h"

#include "arch/os2/frontend.h"
#include "arch/os2/meloui.h"
#include "arch/os2/ui_settings.h"
#include "arch/os2/vsync_os2.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace
{

constexpr const char *player_title = "Orba/2 SID Player";

// Room for a tune's longest text, and for the title.
constexpr int text_columns = 48;

// A spin has ended when the number rests for so long. The tunes that it passes are not started.
constexpr std::chrono::milliseconds spin_rest{200};

class player_window : public QWidget
{
public:
    player_window()
    {
        setWindowTitle(player_title);
        setWindowIcon(icon_of(program_icon::player));
        drag_drop_accept(this);

        auto *bar = new QMenuBar;
        main_menu_fill(*bar);
        auto *column = new QVBoxLayout{this};
        column->setMenuBar(bar);
        column->addLayout(tune_row());
        column->addWidget(playing_box(), 1);

        auto *close_button = new QPushButton{mnemonic_text("~Close")};
        connect(close_button, &QPushButton::clicked, this, &QWidget::close);
        column->addWidget(close_button, 0, Qt::AlignRight);

        spin_end_.setSingleShot(true);
        // Each new number restarts the timer. Four quick steps from 3 to 7 therefore make one
        // request, for tune 7.
        spin_end_.callOnTimeout([this] { ui_request_int("PSIDTune", spin_->value()); });
        connect(spin_, &QSpinBox::valueChanged, [this] { spin_end_.start(spin_rest); });
        spin_->setFocus();
        refresh();
    }

    void refresh()
    {
        const meloui_display display = meloui_take_display();
        for (const auto &[label, item] : labels_)
            label->setText(QString::fromLatin1(display.*item));

        // The clock's ticks must not disturb a number that is being chosen.
        const QSignalBlocker quiet{spin_};
        // The player's tune replaces the number only when it differs from the last one seen and no
        // spin is running. If the user picks 5 while tune 3 plays, the 5 stays until the player
        // reports another tune. The blocked signals keep setValue() from requesting that tune
        // again.
        if (spin_->maximum() != display.tune_count || (display.tune != shown_tune_ && !spin_end_.isActive())) {
            // The range is 0 to 0 without tunes and 1 to 5 with five. It is set first because
            // setValue() clamps to it.
            spin_->setRange(std::min(1, display.tune_count), display.tune_count);
            spin_->setValue(display.tune);
        }
        shown_tune_ = display.tune;
    }

private:
    using text_item = std::string meloui_display::*;

    // The label is stored with the member it shows, so refresh() needs no knowledge of the layout.
    // Plain text keeps a "<" in a tune's name from being read as markup.
    QLabel *label_for(text_item item)
    {
        auto *label = new QLabel;
        label->setTextFormat(Qt::PlainText);
        labels_.emplace_back(label, item);
        return label;
    }

    QLayout *tune_row()
    {
        auto *caption = new QLabel{mnemonic_text("~Tune:")};
        caption->setBuddy(spin_);
        // A typed 12 is reported once, when the entry is finished, and not as 1 first.
        spin_->setKeyboardTracking(false);

        auto *row = new QHBoxLayout;
        row->addWidget(caption);
        row->addWidget(label_for(&meloui_display::tune_text));
        row->addWidget(new QLabel{"of"});
        row->addWidget(label_for(&meloui_display::tune_count_text));
        row->addWidget(spin_);
        row->addStretch();
        row->addWidget(new QLabel{"Time:"});
        row->addWidget(label_for(&meloui_display::time));
        return row;
    }

    QWidget *playing_box()
    {
        auto *box = new QGroupBox{"Playing:"};
        box->setMinimumWidth(fontMetrics().horizontalAdvance('0') * text_columns);
        auto *column = new QVBoxLayout{box};
        for (const text_item item : {&meloui_display::name, &meloui_display::author, &meloui_display::copyright})
            column->addWidget(label_for(item));
        column->addSpacing(fontMetrics().height() / 2);
        for (const text_item item : {&meloui_display::sync, &meloui_display::interrupt, &meloui_display::sid_model})
            column->addWidget(label_for(item));
        column->addStretch();
        return box;
    }

    // The application does not quit with its last window, so closing this one has to raise the
    // flag.
    void closeEvent(QCloseEvent *) override { shutdown_flag = true; }

    std::vector<std::pair<QLabel *, text_item>> labels_;
    QSpinBox *spin_ = new QSpinBox;
    QTimer spin_end_;
    int shown_tune_ = 0;
};

// Becomes null by itself when the window is deleted.
QPointer<player_window> window;

void open_window()
{
    window = new player_window;
    set_main_window(*window);
    window->show();
    window->activateWindow();
}

} // namespace

void player_window_install()
{
    frontend.player_open = [] { window_thread_call(open_window); };
    frontend.player_changed = [] { window_thread_post([] { window->refresh(); }); };
    frontend.show_speed = [](int percent, int, bool) {
        window_thread_post([percent] { window->setWindowTitle(QString{"%1 - %2%"}.arg(player_title).arg(percent)); });
    };
}
