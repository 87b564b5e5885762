// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Shared pieces of the GUI tests: the application object they run under, a
// working directory of their own, and recorders for the message boxes.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/message_box.h"
#include "platform/keys/type_ahead.h"
#include "platform/session/application.h"
#include "tests/support/temp_dir.h"

// Runs the test object under the program's own application object. QtTest's
// crash handler stays off: it would take SIGTERM, SIGHUP and SIGINT, whose
// handling by the application is under test.
#define TABRIX_GUI_TEST_MAIN(TestObject)                                         \
  int main(int argc, char** argv) {                                              \
    QStringList arguments;                                                       \
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]); \
    arguments << QStringLiteral("-nocrashhandler");                              \
    TApplication application(argc, argv);                                        \
    TestObject test;                                                             \
    return QTest::qExec(&test, arguments);                                       \
  }

// Menu commands run from the event loop, queued by their trigger; these run
// them as a key or a click does, and return when the command has run.
// No key typed ahead is held or on its way: what a test waits for at its
// end, so that none reaches the next test's window.
inline bool NoKeyOnItsWay() {
  return TypeAhead::Instance() == nullptr || TypeAhead::Instance()->Settled();
}
inline void RunQueuedCommands() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }
inline void Run(QAction* command) {
  command->trigger();
  RunQueuedCommands();
}

// A fresh working directory for one test, where the window finds its
// Tabrix.dat.
class WorkingDirectory {
 public:
  WorkingDirectory() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
  ~WorkingDirectory() { QDir::setCurrent(previous_); }
  QString File(const QString& name) const { return dir_.filePath(name); }
  void Write(const std::string& bytes) const {
    WriteBytes(File("Tabrix.dat").toStdString(), bytes);
  }
  std::string Read() const { return ReadBytes(File("Tabrix.dat").toStdString()); }

 private:
  QTemporaryDir dir_;
  QString previous_;
};

// Answers every message box with OK and keeps what it was asked to show.
class BoxRecorder {
 public:
  BoxRecorder() {
    SetMessageBoxHook([this](const MessageBoxRequest& request) {
      boxes.push_back(request);
      return IDOK;
    });
  }
  ~BoxRecorder() { SetMessageBoxHook({}); }
  std::vector<MessageBoxRequest> boxes;
};

// Answers the first box or dialog of type W that shows, from the event loop
// that the command waiting on it runs: polls for it, hands it to `answer`
// (which reads what it needs and closes it). A box that never comes leaves
// Seen() false; one of another kind, or one that `answer` leaves open, is
// closed at the deadline, so that the command returns instead of hanging
// the test.
template <typename W>
class AnswerWhenShown {
 public:
  explicit AnswerWhenShown(std::function<void(W*)> answer, int deadlineMs = 5000)
      : answer_(std::move(answer)), deadline_(deadlineMs) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
  }
  bool Seen() const { return seen_; }

 private:
  void Poll() {
    if (!seen_) {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<W*>(widget);
        if (!box || !box->isVisible()) continue;
        seen_ = true;
        answer_(box);
        return;
      }
    }
    if (!deadline_.hasExpired()) return;
    poll_.stop();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(widget) && widget->isVisible()) widget->close();
    }
  }

  std::function<void(W*)> answer_;
  QDeadlineTimer deadline_;
  QTimer poll_;
  bool seen_ = false;
};
