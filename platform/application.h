// The application object: its title, the error report through which every
// error of a command reaches the user, the menu's claim on its shortcut keys,
// and close requests from outside the window (termination signals, the end
// of the desktop session).
#pragma once

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

class TypeAhead;

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // The program file's name without its folder, cut before its first full
  // stop, every character after the first in lower case.
  QString Title() const { return title_; }

  // Runs `work`. An exception it raises is shown by the error report and
  // false is returned; the application goes on.
  bool Guard(const std::function<void()>& work);

  // The error report: cancels a mouse capture, then shows the message
  // (ErrorReportText) with the title as caption, an OK button and the stop
  // icon; every window of the application is disabled while it is open.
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
  bool ClosingByForce() const { return closingByForce_; }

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
  void InstallCloseSignals();
  void RequestClose();

  QString title_;
  QAction* MenuActionByPlace(const QKeyEvent* key) const;
  // The enabled menu command whose shortcut `key` is, by its key or by its
  // place, or null.
  QAction* MenuActionOf(const QKeyEvent& key) const;
  // Runs that command as input (at once); false when there is none.
  bool RunMenuShortcut(const QKeyEvent& key);

  QList<QAction*> menuActions_;
  QList<QKeySequence> menuKeys_;
  int inputDepth_ = 0;
  std::unique_ptr<TypeAhead> typeAhead_;
  QPointer<QWidget> mainForm_;
  bool closePending_ = false;
  bool running_ = false;
  bool terminated_ = false;
  bool closingByForce_ = false;
  int closingMainForm_ = 0;  // the main window's close event is being handled
  bool closeAgain_ = false;  // a close request came meanwhile
  int exitCode_ = 0;
};

// The one application object, while it exists.
extern TApplication* Application;

QString TitleFromProgramName(const QString& programPath);

// The error's message (Windows-1251 bytes) as the report shows it: a full
// stop is appended when the last byte is above 46, the code of the full stop.
QString ErrorReportText(std::string_view message);
