// The main menu as widgets. In SID-player mode it has only "Sound" and "Help".
#pragma once

class QMenu;
class QMenuBar;
class QWidget;

void main_menu_fill(QMenuBar &bar);
void main_menu_fill(QMenu &popup);

// They work while the window is active, whether its menu bar is shown or not.
void main_menu_add_accelerators(QWidget &window);

// Fills the slots of the frontend record through which commands open windows.
void main_menu_install();
