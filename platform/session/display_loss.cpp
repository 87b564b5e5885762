// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The display going away as the end of the session.
#include "platform/session/display_loss.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::function<int()> saver;
std::atomic<bool> armed{false};
QtMessageHandler toolkitHandler = nullptr;

// Runs the save once, whichever thread comes first (the others wait for
// it), and ends the process with its exit code.
[[noreturn]] void SaveAndEnd() {
  static std::once_flag once;
  static int code = 1;
  std::call_once(once, [] { code = saver(); });
  std::fflush(nullptr);
  ::_exit(code);
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (toolkitHandler != nullptr) {
    toolkitHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
  if (type == QtWarningMsg && armed && IsDisplayLossMessage(qPrintable(message))) SaveAndEnd();
}

// The plugins that end the process with exit() rather than _exit() after
// no message (or one filtered out) come here.
void OnExit() {
  if (armed) SaveAndEnd();
}

}  // namespace

bool IsDisplayLossMessage(const char* message) {
  // The texts of Qt's xcb and Wayland platform plugins.
  static constexpr const char* kBroken[] = {
      "The X11 connection broke",
      "The Wayland connection broke",
      "The Wayland connection experienced a fatal error",
  };
  for (const char* broken : kBroken) {
    if (std::strncmp(message, broken, std::strlen(broken)) == 0) return true;
  }
  return false;
}

void SaveWhenTheDisplayGoes(std::function<int()> save) {
  saver = std::move(save);
  static std::once_flag once;
  std::call_once(once, [] {
    toolkitHandler = qInstallMessageHandler(OnMessage);
    std::atexit(OnExit);
  });
  armed = true;
}

void DisarmDisplayLoss() { armed = false; }
