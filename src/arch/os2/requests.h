// The one way in which other threads change the machine. Requests run on the emulation thread, in the order in which
// they were made, between two instructions and with the CPU's registers published; also while it is paused.
#pragma once

#include <functional>

// Returns at once.
void emulation_request_post(std::function<void()> action);

// Waits for the action's result; -1 when the program ends first. A window thread passes a function that keeps it
// answering meanwhile, for the action may show a message box.
int emulation_request_run(std::function<int()> action, const std::function<void()> &while_waiting = {});

// The rest is for the emulation thread.
bool emulation_requests_pending();

// Runs the oldest request; false when there is none. Whoever holds the emulation thread up, as the monitor does while
// it waits for a line, calls this in the meantime.
bool emulation_requests_run_next();

// Returns when a request is there, or after a short while, so that the caller can look at its flags.
void emulation_requests_wait();
