// Shared pieces of the GUI tests: the application object they run under, a
// working directory of their own, and recorders for the message boxes.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <string>
#include <vector>

#include "application.h"
#include "message_box.h"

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

// A fresh working directory for one test, where the window finds its
// Tabrix.dat.
class WorkingDirectory {
 public:
  WorkingDirectory() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
  ~WorkingDirectory() { QDir::setCurrent(previous_); }
  QString File(const QString& name) const { return dir_.filePath(name); }
  void Write(const std::string& bytes) const {
    std::ofstream(File("Tabrix.dat").toStdString(), std::ios::binary) << bytes;
  }
  std::string Read() const {
    std::ifstream in(File("Tabrix.dat").toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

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
