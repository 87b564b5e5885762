// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The floor for start-up: a bare Qt main window with a one-item menu bar.
// It writes the start-up marks the timeline compares (the first frame as
// Tabrix marks it: once its first expose is handled).
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QWindow>

#include "platform/session/startup_timeline.h"

namespace {

class FirstFrameMark : public QObject {
 public:
  explicit FirstFrameMark(QWindow* window) : QObject(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* window, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      window->removeEventFilter(this);
      QMetaObject::invokeMethod(
          this, [] { StartupMark("first frame"); }, Qt::QueuedConnection);
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  StartupMark("main");
  QApplication application(argc, argv);
  StartupMark("QApplication");
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("&File"));
  window.resize(545, 520);
  window.show();
  StartupMark("shown");
  new FirstFrameMark(window.windowHandle());
  return application.exec();
}
