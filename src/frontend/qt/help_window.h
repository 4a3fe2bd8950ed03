// The manual, with its headings as an index beside it, and the box about the program.
#pragma once

class QWidget;

void help_window_open(bool at_index);
void ui_about_dialog(QWidget *owner);
