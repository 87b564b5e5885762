// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window: the grid with the record table, the file name field, the
// main menu, and the handlers of its commands and window events.
#pragma once

#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "storage/early_load.h"
#include "storage/journal_names.h"
#include "storage/known_file.h"
#include "storage/session_journal.h"
#include "util/file_calls.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class TStringGrid;

// The database file's name, the text of FileName, relative to the working
// directory.
inline constexpr char kDatabaseFileName[] = "Tabrix.dat";

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window and its controls, then runs the create event
  // (FormCreate), whose error goes to the error report while the window is
  // still hidden. The database file is reached through `calls`.
  // `early`, when given, is the database file's load begun before the
  // window: the create event takes it rather than reading the file again.
  explicit TForm1(FileCalls& calls = SystemFileCalls(), QWidget* parent = nullptr,
                  EarlyLoad* early = nullptr);

  QMenuBar* MainMenu1;
  QMenu* N1;     // "&Фаил"
  QAction* N2;   // "Загрузить"
  QAction* N3;   // "Сохранить", Ctrl+S
  QAction* N4;   // separator
  QAction* N5;   // "&Закрыть"
  QMenu* N6;     // "&Правка"
  QAction* N7;   // "&Добавить", Ctrl+A
  QAction* N8;   // "&Удалить", Ctrl+Del
  QAction* N17;  // "П&оиск", F7, on the menu bar
  QMenu* N11;    // "Со&ртировка"
  QAction* N22;  // "По &фамилии", Ctrl+1
  QAction* N23;  // "По &имяни", Ctrl+2
  QAction* N24;  // "По &отчеству", Ctrl+3
  QAction* N25;  // "По &телефону", Ctrl+4
  QAction* N26;  // "По &адресу", Ctrl+5
  QAction* N18;  // "&О программе", on the menu bar
  TStringGrid* WorkField;
  QLabel* StaticText1;
  QLineEdit* FileName;

  // Event handlers; each does one thing.
  void FormCreate();
  void FormClose();
  void N2Click();
  void N3Click();
  void N5Click();
  void N7Click();
  void N8Click();
  void N17Click();
  void N18Click();
  void N22Click();
  void N23Click();
  void N24Click();
  void N25Click();
  void N26Click();

  // The save of a session that ends with no toolkit left to answer (the
  // display gone), as a forced close saves: a function that uses nothing
  // of the toolkit (the file's path and the data folder are read now) and
  // returns the exit code, 0 when saved, 1 when not.
  std::function<int()> SaveWithoutToolkit();

  // From now on the window's changes go into the session's journal at
  // `path`, begun from the table as loaded: a session that ends without
  // its close is completed at the next start (CompleteJournal).
  void KeepJournal(const std::string& path);

  // Working routines on WorkField's table and FileName's text.
  void RenumberRows();
  void LoadBase();
  void SaveBase();
  void SortByColumn(int field);

 protected:
  // Every close route ends here: FormClose saves, and the application ends;
  // a failed save keeps the window open after the error report. A close that
  // no one can answer (a signal, the end of the session) that cannot save
  // keeps the table in a recovery file instead, says where on standard
  // error, and ends the program with exit code 1.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void BuildControls();
  QAction* AddCommand(QWidget* menu, const char* name, const QString& caption,
                      const QKeySequence& shortcut, void (TForm1::*handler)());
  std::string DatabasePath() const;
  // The journal's next start, where there is one: from the table as it is
  // now, as known_ says the window has its file, which gives the table
  // back but for `loss` (none: the journal keeps the table whole).
  void RestartJournal(const std::optional<FileLoss>& loss);
  // The save itself, with what it learns of the file written under the
  // table's lock, which a save from another thread (the display gone)
  // takes too; what the file written does not give back of the table.
  std::optional<FileLoss> SaveList();
  // The save of a forced close; the exit code, or none when nothing could
  // be kept (the error report has then shown why).
  std::optional<int> SaveOrRecover();
  // The save of a forced close, with no error report: 0 when saved, 1 when
  // the table went to a recovery copy instead (where, on standard error),
  // none when neither (the save's error in `failure`). Uses nothing of the
  // toolkit.
  std::optional<int> SaveOrKeepRecovery(const std::string& path, const std::string& folder,
                                        std::exception_ptr& failure);

  QList<QAction*> menuActions_;  // the commands, as AddCommand made them
  FileCalls& calls_;
  KnownFile known_;                          // what the last load or save saw of the file
  EarlyLoad* early_;                         // the first load, done already; null once taken
  std::unique_ptr<SessionJournal> journal_;  // none until KeepJournal
};

// The program's folder among the user's data ($XDG_DATA_HOME/tabrix), for
// backups and recovery files.
std::string DataFolder();
// Where the journals of the sessions on the list `fileName` are kept: in
// the program's folder of the user's state ($XDG_STATE_HOME/tabrix, else
// ~/.local/state/tabrix), named by the list's identity (the one-window
// guard's key) and its path; the folder empty where none can be named.
JournalPlace JournalPlaceOf(const QString& fileName);

// The text of the About box's three lines, joined by CR.
QString AboutText();
// The window's font, which its controls take: "MS Sans Serif" of 11 pixels,
// or the sans-serif face the system puts in its place.
QFont FormFont();
