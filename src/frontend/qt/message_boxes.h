// Message boxes. Everyone shows them through the frontend record, or ui_error_box and ui_notice_box, on any thread.
#pragma once

void message_boxes_install();

// A box of the emulation thread is not modal, so that the main window can still be closed. Whoever has to wait for that
// thread makes it modal with this. Returns whether there is such a box.
bool message_box_insist();

// Whether the box that tells what the shutdown lost is open; the shutdown waits for the user to close it.
bool message_box_exit_error_open();
