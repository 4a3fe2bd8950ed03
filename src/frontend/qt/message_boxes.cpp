/*
 * Shows message boxes and returns the id of the chosen button to whichever thread asked. On the
 * window thread a box runs its own event loop; the emulation thread posts the box to the window
 * thread and waits for a promise to be fulfilled. Once shutdown has begun, the caller gets
 * unattended_id instead of an answer. Errors at exit go a way of their own, which ignores the
 * shutdown flag.
 */
#include "frontend/qt/message_boxes.h"

#include "arch/os2/frontend.h"
#include "arch/os2/vsync_os2.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <future>

namespace
{

constexpr int icon_size = 32;
constexpr const char *button_id = "button_id";

// The window thread's. Null while the emulation thread has no box open.
QPointer<QMessageBox> emulation_box;
std::atomic<bool> exit_error_open = false;

void fill(QMessageBox &dialog, const message_box &box)
{
    dialog.setWindowTitle(QString::fromStdString(box.title));
    dialog.setTextFormat(Qt::PlainText);
    dialog.setText(QString::fromStdString(box.text));
    if (box.icon != message_icon::none) {
        // Any icon other than none and error becomes the question mark.
        const program_icon icon = box.icon == message_icon::error ? program_icon::error : program_icon::question;
        dialog.setIconPixmap(icon_of(icon).pixmap(icon_size));
    }
    for (const message_button &choice : box.buttons) {
        QPushButton *button = dialog.addButton(mnemonic_text(choice.text), QMessageBox::ActionRole);
        // What exec returns for a button of one's own is not the id, so the id travels with the
        // button.
        button->setProperty(button_id, choice.id);
        if (choice.id == box.default_id)
            dialog.setDefaultButton(button);

        // The last button is the one that changes least: OK, No or Continue.
        dialog.setEscapeButton(button);
    }
}

int answer_of(const QMessageBox &dialog, int unattended_id)
{
    // A click that comes after shutdown has begun does not count either.
    return dialog.clickedButton() && !shutdown_flag ? dialog.clickedButton()->property(button_id).toInt()
                                                    : unattended_id;
}

int ask_on_window_thread(const message_box &box)
{
    // A box owned by the main window could not be reached while another dialog is modal, so that
    // dialog becomes its owner.
    QWidget *modal = QApplication::activeModalWidget();
    QMessageBox dialog{modal ? modal : main_window()};
    fill(dialog, box);
    dialog.exec();
    return answer_of(dialog, box.unattended_id);
}

void open_emulation_box(const message_box &box, const std::shared_ptr<std::promise<int>> &answer)
{
    auto *dialog = new QMessageBox{main_window()};
    fill(*dialog, box);
    QObject::connect(dialog, &QDialog::finished, [dialog, answer, unattended_id = box.unattended_id] {
        emulation_box = nullptr;
        answer->set_value(answer_of(*dialog, unattended_id));
        // A promise can be fulfilled once; a second value would throw. Deletion has to wait
        // because the dialog is still emitting its signal.
        dialog->disconnect();
        dialog->deleteLater();
    });

    // Only a modal box can be reached while another dialog is modal.
    dialog->setModal(QApplication::activeModalWidget() != nullptr);
    dialog->show();
    // A window manager gives a window that shows beside the active one no keyboard of itself, and Return and Escape
    // would go to the machine.
    dialog->raise();
    dialog->activateWindow();
    emulation_box = dialog;
}

int ask_on_emulation_thread(const message_box &box)
{
    using namespace std::chrono_literals;
    // Shared, because the waiting thread can leave at shutdown while the box is still open, and
    // the box must then still have a promise to fulfil.
    const auto answer = std::make_shared<std::promise<int>>();
    std::future<int> chosen = answer->get_future();
    window_thread_post([box, answer] { open_emulation_box(box, answer); });
    // Wakes every 10 ms to look at the shutdown flag, as nobody may be left to answer the box.
    while (chosen.wait_for(10ms) != std::future_status::ready) {
        if (shutdown_flag)
            return box.unattended_id;
    }
    return chosen.get();
}

int show_message_box(const message_box &box)
{
    if (shutdown_flag)
        return box.unattended_id;
    return is_window_thread() ? ask_on_window_thread(box) : ask_on_emulation_thread(box);
}

// The program's windows are gone by now, so it has no owner.
void show_exit_error(const message_box &box)
{
    window_thread_call([&box] {
        exit_error_open = true;
        QMessageBox dialog;
        fill(dialog, box);
        dialog.exec();
        exit_error_open = false;
    });
}

} // namespace

void message_boxes_install()
{
    frontend.show_message_box = show_message_box;
    frontend.show_startup_error = [](const message_box &box) { show_message_box(box); };
    // Goes through the slot, so a function put there later gets the failures too.
    frontend.show_failure = [](const message_box &box) { frontend.show_message_box(box); };
    frontend.show_exit_error = show_exit_error;
}

bool message_box_exit_error_open()
{
    return exit_error_open;
}

bool message_box_insist()
{
    if (emulation_box && !emulation_box->isModal()) {
        // Qt applies a change of modality only when a window is shown, so a visible box has to be
        // hidden first.
        emulation_box->hide();
        emulation_box->setModal(true);
        emulation_box->show();
    }
    return emulation_box != nullptr;
}
