/*
 * Turns the menu tree of the machine's side into Qt menus, and its table of accelerators into
 * shortcuts. add_items walks the tree recursively and connects each entry to its command and to a
 * state update that runs when its menu opens. The other direction is open_window, which the
 * frontend record calls when a command wants a dialog or window.
 */
#include "frontend/qt/main_menu.h"

#include "arch/os2/frontend.h"
#include "arch/os2/menu.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/help_window.h"
#include "frontend/qt/list_dialog.h"
#include "frontend/qt/log_window.h"
#include "frontend/qt/monitor_window.h"
#include "frontend/qt/widgets.h"

#include <QActionGroup>
#include <QMenuBar>
#include <QShortcut>

#include <cctype>

namespace
{

// An entry without a function for a state keeps the state it has.
void menu_update_state(QAction &action, const menu_item &item)
{
    if (item.checked)
        action.setChecked(item.checked());
    if (item.enabled)
        action.setEnabled(item.enabled());
}

// The items must outlive the menu and stay where they are, because the update at the end of the
// loop holds a reference to each.
void add_items(QMenu &menu, const std::vector<menu_item> &items)
{
    auto *choices = new QActionGroup{&menu};
    // At most one choice is checked, and none may be, as when the current value matches no entry.
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    for (const menu_item &item : items) {
        if (item.text.empty()) {
            menu.addSeparator();
            continue;
        }
        QAction *action = nullptr;
        if (item.items.empty()) {
            action = menu.addAction(mnemonic_text(item.text), item.command);
            action->setCheckable(item.checked != nullptr);
            action->setActionGroup(item.is_choice ? choices : nullptr);
        } else {
            QMenu *submenu = menu.addMenu(mnemonic_text(item.text));
            add_items(*submenu, item.items);
            // A submenu's own entry in its parent also gets the state update, so a whole submenu
            // can be disabled.
            action = submenu->menuAction();
        }
        // State is read just before the menu shows, so nobody has to tell the menus about changes.
        // This also corrects the check mark that Qt toggles by itself on a click.
        QObject::connect(&menu, &QMenu::aboutToShow, [action, &item] { menu_update_state(*action, item); });
    }
}

void open_window(desktop_window window)
{
    QWidget *owner = main_window();
    switch (window) {
    case desktop_window::drives: return drive_dialog_open(owner);
    case desktop_window::joysticks: return joystick_dialog_open(owner);
    case desktop_window::datasette: return datasette_dialog_open(owner);
    case desktop_window::colors: return color_dialog_open(owner);
    case desktop_window::log: return log_window_activate();
    case desktop_window::monitor: return monitor_window_raise();
    case desktop_window::video_modes: return list_dialog_open_video_modes();
    case desktop_window::help_index: return help_window_open(true);
    case desktop_window::help: return help_window_open(false);
    case desktop_window::about: return ui_about_dialog(owner);
    }
}

} // namespace

void main_menu_fill(QMenuBar &bar)
{
    for (const menu_item &item : menu_items())
        add_items(*bar.addMenu(mnemonic_text(item.text)), item.items);
}

void main_menu_fill(QMenu &popup)
{
    add_items(popup, menu_items());
}

void main_menu_add_accelerators(QWidget &window)
{
    for (const menu_accelerator &accelerator : menu_accelerators()) {
        QList<QKeySequence> keys{QString{"Alt+"} + accelerator.key};
        // Qt treats a key with Shift as another sequence. "D" gets Alt+D and Alt+Shift+D; "1" gets
        // Alt+1 alone, since Shift turns it into another character.
        if (std::isalpha(accelerator.key[0]))
            keys.push_back(QString{"Alt+Shift+"} + accelerator.key);

        auto *shortcut = new QShortcut{&window};
        shortcut->setKeys(keys);
        shortcut->setAutoRepeat(accelerator.repeats);
        // The id is copied, so the shortcut needs nothing of the table later.
        QObject::connect(shortcut, &QShortcut::activated, [id = accelerator.id] { menu_command(id); });
    }
}

void main_menu_install()
{
    frontend.open_window = open_window;
    frontend.run_file_dialog = [](file_dialog_mode mode, std::optional<file_action> preset) {
        dlg_fileio_dialog(main_window(), mode, preset);
    };
    frontend.ask_file_name = [] { return dlg_fileio_simple_dialog(main_window(), file_dialog_mode::save); };
}
