// Ctrl-C, a terminal that closes, a kill: the tool removes every temporary file it made and
// exits with 128 + the signal's number; outputs already in place stay.
#pragma once

// Blocks SIGINT, SIGTERM and SIGHUP and takes them on a thread of their own; ignores SIGPIPE and
// SIGXFSZ, which would end the tool in the middle of a write. Call before any other thread
// starts, so that every thread inherits the blocked signals. Raises Exception when the system
// refuses the thread: the tool then cannot keep its promise to clean up, and does nothing.
void HandleInterruptions();
