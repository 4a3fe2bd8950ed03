// The dialogs that the menu opens. They belong to the window thread.
#pragma once

#include "arch/os2/file_actions.h"

class QWidget;

// These are modeless. One that is open already is only raised.
void drive_dialog_open(QWidget *owner);
void datasette_dialog_open(QWidget *owner);
void color_dialog_open(QWidget *owner);
void joystick_dialog_open(QWidget *owner);
void joystick_calibration_dialog_open(QWidget *owner);
void joystick_keyset_dialog_open(QWidget *owner);

// These return when they are closed.
void create_image_dialog(QWidget *owner);
void dlg_fileio_dialog(QWidget *owner, file_dialog_mode mode, std::optional<file_action> preset = {});
std::optional<std::string> dlg_fileio_simple_dialog(QWidget *owner, file_dialog_mode mode);

// From now on a file that is dropped on the window is started, or played.
void drag_drop_accept(QWidget *window);

// Fills the slots of the frontend record that these dialogs serve.
void dialogs_install();
