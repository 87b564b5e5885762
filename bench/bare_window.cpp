// The floor for start-up: a bare Qt main window with a one-item menu bar.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("&File"));
  window.resize(545, 520);
  window.show();
  return application.exec();
}
