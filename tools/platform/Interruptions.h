// Ctrl-C, a terminal or console that closes, a kill, a logoff: the tool removes every temporary
// file it made and exits with 128 + the number of the matching POSIX signal (SIGINT, SIGHUP,
// SIGTERM); outputs already in place stay.
#pragma once

// On POSIX, blocks SIGINT, SIGTERM and SIGHUP and takes them on a thread of their own; ignores
// SIGPIPE and SIGXFSZ, which would end the tool in the middle of a write. Call before any other
// thread starts, so that every thread inherits the blocked signals; raises Exception when that
// thread cannot start. On Windows, a console control handler, which the system runs on a thread
// of its own, answers Ctrl-C, Ctrl-Break, a closed console, logoff and shutdown.
void HandleInterruptions();
