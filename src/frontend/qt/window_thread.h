// The process's first thread serves all windows. These calls lead to it from the emulation thread, and back.
#pragma once

#include <functional>

// For the window thread, while the application object exists. Outside these two, what is sent to it is dropped.
void window_thread_open();
void window_thread_close();

bool is_window_thread();

// Has the function run on the window thread, after all that were posted before it, and returns at once.
void window_thread_post(std::function<void()> function);

// The same, but waits until the function has run or was dropped. On the window thread it is a plain call. A modal
// dialog that the function runs is rejected when the program is to end.
void window_thread_call(const std::function<void()> &function);

// For the window thread: runs the action as a request and waits for its result, -1 when the program ends first.
// Meanwhile windows repaint and take posted functions, but no input.
int window_request_run(std::function<int()> action);
