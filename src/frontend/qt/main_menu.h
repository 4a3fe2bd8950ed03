// The main menu as widgets. In SID-player mode it has only "Sound" and "Help".
#pragma once

class QMenuBar;

// The bar's window owns the dialogs that the menu opens.
void main_menu_fill(QMenuBar &bar);
