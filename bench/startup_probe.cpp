// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Measures start-up: the time from starting a program to the first map of a
// top-level window on the X display, in microseconds.
//   startup_probe [--until MARK] PROGRAM [ARGS...]
// With --until, the program's standard error passes through this probe,
// which ends the program only once a line ending in " MARK" has come (or
// after five seconds): for marks that come after the map. Until the map
// the pipe is not read, so the program may write no more than the pipe
// holds before it (the marks are a few lines).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Passes the lines read from `fd` to standard error until one ends in
// " mark", the other end is closed, or five seconds have passed.
void PassLinesUntil(int fd, const std::string& mark) {
  const std::string ending = " " + mark + "\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return;
    char byte = 0;
    if (read(fd, &byte, 1) != 1) return;
    line += byte;
    if (byte != '\n') continue;
    std::fputs(line.c_str(), stderr);
    const bool found = line.size() >= ending.size() &&
                       line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
    if (found) return;
    line.clear();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string until;
  int first = 1;
  if (argc > 3 && std::strcmp(argv[1], "--until") == 0) {
    until = argv[2];
    first = 3;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--until MARK] PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  int errors[2] = {-1, -1};
  if (!until.empty() && pipe(errors) != 0) return 1;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);

  const auto start = std::chrono::steady_clock::now();
  // The program's own marks count from here (platform/session/startup_timeline.h).
  const std::string t0 = std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
  setenv("TABRIX_STARTUP_T0", t0.c_str(), 1);
  const pid_t child = fork();
  if (child == 0) {
    if (errors[1] >= 0) {
      dup2(errors[1], STDERR_FILENO);
      close(errors[0]);
      close(errors[1]);
    }
    execvp(argv[first], argv + first);
    _exit(127);
  }
  if (errors[1] >= 0) close(errors[1]);
  long long elapsed = -1;
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
    std::free(event);
    if (mapped) {
      elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
      break;
    }
  }
  if (errors[0] >= 0) {
    if (elapsed >= 0) PassLinesUntil(errors[0], until);
    close(errors[0]);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  xcb_disconnect(connection);
  if (elapsed < 0) return 1;
  std::printf("%lld\n", elapsed);
  return 0;
}
