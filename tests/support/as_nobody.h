// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: work done as the unprivileged user nobody, so that file
// permission bits hold even when the tests run as root.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

inline constexpr int kCouldNotDropPrivileges = 99;

// Runs `body` in a child process as nobody (when the tests run as root; as
// the same user otherwise) and returns its result, the child's exit status:
// kCouldNotDropPrivileges when it could not become nobody.
int AsNobody(auto&& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(kCouldNotDropPrivileges);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}
