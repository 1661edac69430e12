#pragma once
// The stop signals of a program with a main loop (SIGTERM, SIGINT, SIGHUP: a log-out or a `kill`)
// turned into bytes on a pipe, so that the loop can watch them like any other descriptor and
// end the program in its own time, with its state saved.
namespace platform {

// The reading end of the pipe, made with the signals' handlers on first use; -1 when no pipe
// could be made. Non-blocking.
int StopSignalPipe();
// Reads away every byte waiting on the pipe.
void DrainStopSignals(int fd);

}  // namespace platform
