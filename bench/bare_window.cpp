// The floor for start-up: a bare Qt main window with a one-item menu bar.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "platform/startup_timeline.h"

int main(int argc, char** argv) {
  StartupMark("main");
  QApplication application(argc, argv);
  StartupMark("QApplication");
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("&File"));
  window.resize(545, 520);
  window.show();
  StartupMark("shown");
  return application.exec();
}
