// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application object: its title, and the place where every event it
// delivers passes the error report, the keys held across a box
// (type_ahead.h), the menu's shortcut keys (menu_shortcuts.h) and the close
// requests from outside the window (close_requests.h).
#pragma once

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <exception>
#include <functional>
#include <memory>

#include "platform/keys/menu_shortcuts.h"

class CloseRequests;
class TypeAhead;

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // The program's title (TitleFromProgramName).
  QString Title() const { return title_; }

  // Runs `work`. An exception it raises is shown by the error report and
  // false is returned; the application goes on.
  bool Guard(const std::function<void()>& work);

  // The error report (ShowErrorReport) with the title as caption.
  void ShowException(const std::exception& error);

  // The menu's commands, whose shortcuts go to the menu even when the
  // focused control (a line editor, say) would take them for itself, and
  // match by the key's place on the US layout where the active layout has
  // no Latin letter on it (Ctrl+Ф is Ctrl+A).
  void SetMenuActions(const QList<QAction*>& actions);

  // True while a key, a shortcut or a mouse button is being handled: a
  // command chosen so runs at once, before the next input is read; one
  // chosen from elsewhere (an accessibility client's action) runs queued,
  // so that its caller gets control back at once.
  bool HandlingInput() const { return inputDepth_ > 0; }

  // The window that SIGTERM, SIGHUP, SIGINT and the end of the desktop
  // session ask to close, as its close button would.
  // A request that comes before the window is set closes it once it is.
  void SetMainForm(QWidget* form);

  // True from a close request that no one is there to answer (a
  // termination signal, the end of the desktop session) until the main
  // window's close event has handled it.
  bool ClosingByForce() const;

  // Runs the message loop until Terminate(); returns at once when that came
  // first. Returns the exit code that Terminate() was given.
  int Run();
  // Ends the application: the message loop and every nested loop of a box or
  // dialog that is open end, so the program ends with them, with `exitCode`.
  void Terminate(int exitCode = 0);

  // The last line of defence: an exception escaping an event handler is
  // reported instead of unwinding through the toolkit.
  bool notify(QObject* receiver, QEvent* event) override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  // Runs `action` as input: at once, before the next input is read.
  void RunAsInput(QAction* action);

  QString title_;
  MenuShortcuts menuShortcuts_;
  int inputDepth_ = 0;
  std::unique_ptr<TypeAhead> typeAhead_;
  CloseRequests* closeRequests_ = nullptr;  // a child object, made first thing
  bool running_ = false;
  bool terminated_ = false;
  int exitCode_ = 0;
};

// The one application object, while it exists.
extern TApplication* Application;

// The program file's name without its folder, cut before its first full
// stop, every character after the first in lower case.
QString TitleFromProgramName(const QString& programPath);
