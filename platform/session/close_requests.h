// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Close requests from outside the window: the termination signals (SIGTERM,
// SIGHUP, SIGINT) and the end of the desktop session ask the main window to
// close, as its close button would.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class CloseRequests : public QObject {
 public:
  // Catches the signals into a pipe that the event loop reads later. Runs
  // before the toolkit starts (which may take a while on a busy machine), so
  // that a signal is never lost; once is enough.
  static void CatchSignals();

  // `endApplication` ends the application when the window has closed
  // already and what is left is ending.
  CloseRequests(std::function<void()> endApplication, QObject* parent);

  // The window the requests close. A request that comes before the window
  // is set closes it once it is.
  void SetMainForm(QWidget* form);

  // True from a request that no one is there to answer until the main
  // window's close event has handled it.
  bool ClosingByForce() const { return closingByForce_; }

  // Asks the main window to close.
  void Request();

  // Called around every event the application delivers: true when
  // `event` is the main window's close event, whose handling End() then
  // closes.
  bool Begin(const QObject* receiver, const QEvent* event);
  void End();

 private:
  std::function<void()> endApplication_;
  QPointer<QWidget> mainForm_;
  bool pending_ = false;  // asked before the window was set
  bool closingByForce_ = false;
  int closingMainForm_ = 0;  // the main window's close event is being handled
  bool closeAgain_ = false;  // a request came meanwhile
};
