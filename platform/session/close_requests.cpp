// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Close requests from termination signals and the desktop session.
#include "platform/session/close_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <utility>

namespace {

int signalPipe[2] = {-1, -1};

void OnCloseSignal(int) {
  const char byte = 1;
  const int saved = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void CloseRequests::CatchSignals() {
  if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
    return;
  }
  ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) sigaction(signalNumber, &action, nullptr);
}

CloseRequests::CloseRequests(std::function<void()> endApplication, QObject* parent)
    : QObject(parent), endApplication_(std::move(endApplication)) {
  if (signalPipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char buffer[64];
    [[maybe_unused]] const ssize_t ignored = ::read(signalPipe[0], buffer, sizeof buffer);
    Request();
  });
}

void CloseRequests::SetMainForm(QWidget* form) {
  mainForm_ = form;
  if (pending_ && form) QMetaObject::invokeMethod(form, &QWidget::close, Qt::QueuedConnection);
}

void CloseRequests::Request() {
  closingByForce_ = true;
  if (mainForm_) {
    if (closingMainForm_ > 0) {
      // The window's own close is under way, reporting a failed save: a
      // second close now would tear the window down beneath it. Its box
      // gives way, that close ends, and this one follows it.
      closeAgain_ = true;
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    } else if (mainForm_->isVisible()) {
      mainForm_->close();
    } else {
      endApplication_();
    }
    return;
  }
  // Still starting: the window closes as soon as it is shown, and the error
  // report of the start-up load, if it is open, gives way.
  pending_ = true;
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

bool CloseRequests::Begin(const QObject* receiver, const QEvent* event) {
  if (event->type() != QEvent::Close || receiver != mainForm_) return false;
  ++closingMainForm_;
  return true;
}

void CloseRequests::End() {
  if (--closingMainForm_ > 0) return;
  if (closeAgain_) {
    closeAgain_ = false;
    QMetaObject::invokeMethod(mainForm_, &QWidget::close, Qt::QueuedConnection);
  } else {
    closingByForce_ = false;  // handled: a later close is the user's own again
  }
}
