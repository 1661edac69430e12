/*
 * One handler for SIGTERM, SIGINT and SIGHUP writes a byte to a non-blocking pipe made once. Until
 * StopSignalPipe is first called, these signals keep their default action.
 */
#include "platform/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace platform {
namespace {

int writeEnd = -1;

void OnStopSignal(int) {
  char byte = 1;
  ssize_t written = write(writeEnd, &byte, 1);  // a full pipe already holds a request
  (void)written;
}

}  // namespace

int StopSignalPipe() {
  static const int readEnd = [] {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls the signal interrupts elsewhere resume instead of failing with
    // EINTR.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    return ends[0];
  }();
  return readEnd;
}

void DrainStopSignals(int fd) {
  char drained[16];
  while (read(fd, drained, sizeof drained) > 0) {
  }
}

}  // namespace platform
