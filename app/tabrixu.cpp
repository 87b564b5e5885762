// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window and its handlers.
#include "app/tabrixu.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/dialogs/input_query.h"
#include "platform/dialogs/message_box.h"
#include "platform/grid/string_grid.h"
#include "platform/keys/menu_letters.h"
#include "platform/session/application.h"
#include "platform/session/single_instance.h"
#include "platform/session/startup_timeline.h"
#include "platform/text/code_page.h"
#include "storage/database_file.h"
#include "table/row_commands.h"
#include "table/search.h"
#include "table/sort_by_column.h"

namespace {
// Builds the main window, runs its commands on the grid's record table, and keeps that table, the
// list's file and the session journal in step. A chosen menu action goes through the guard in
// AddCommand to its handler, which changes the table, loads it or saves it. Loads and saves note
// in known_ what they saw of the file, and those made by command then restart the journal from the
// result. The save for a lost display can run on another thread, so the code that writes known_
// holds the table's lock.
constexpr int kClientWidth = 545;
constexpr int kClientHeight = 497;
}  // namespace

// qVersion() gives the version of the Qt library loaded at run time, which can differ from the one
// the program was built with.
QString AboutText() {
  return QStringLiteral("Qt %1 / Июнь 1999 \rВельмин Леонид\rE-mail: velmin@example.org")
      .arg(QString::fromLatin1(qVersion()));
}

QFont FormFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  // Set in pixels, not points, so that the text keeps its size against the fixed pixel geometry of
  // BuildControls whatever the screen's resolution.
  font.setPixelSize(11);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// CustomizeWindowHint drops the default title bar, so just the hints listed here appear: minimize
// and close, but no maximize button, as the window has a fixed size.
TForm1::TForm1(FileCalls& calls, QWidget* parent, EarlyLoad* early)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      calls_(calls),
      early_(early) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("База данных 'Группа K4-27'"));
  setFont(FormFont());

  BuildMenu();
  StartupMark("menu built");
  BuildControls();
  StartupMark("controls built");
  // Holds the window at the size its layout asks for, the fixed client area plus the menu bar, so
  // the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Comes last because the load needs the grid for its table and FileName for its path. The guard
  // reports an error of the load, and the window is still constructed, with the table the load
  // left.
  Application->Guard([this] { FormCreate(); });
}

QAction* TForm1::AddCommand(QWidget* menu, const char* name, const QString& caption,
                            const QKeySequence& shortcut, void (TForm1::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(shortcut);
  action->setShortcutContext(Qt::WindowShortcut);
  menuActions_ << action;
  // Chosen by a key, a shortcut or a click, the command runs at once, so
  // that keys typed after it act after it. Chosen from elsewhere (an
  // accessibility client's action), it runs queued: its caller gets control
  // back at once, and a dialog the command opens runs from the event loop,
  // modal as ever.
  connect(action, &QAction::triggered, this, [this, handler] {
    // Captures by value: a queued run happens after this slot has returned, when its locals are
    // gone.
    const auto run = [this, handler] {
      Application->Guard([this, handler] { (this->*handler)(); });
    };
    if (Application->HandlingInput()) {
      run();
    } else {
      // With the window as the context object, Qt drops the queued call if the window is destroyed
      // before it runs.
      QMetaObject::invokeMethod(this, run, Qt::QueuedConnection);
    }
  });
  menu->addAction(action);
  return action;
}

void TForm1::BuildMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

  N1 = MainMenu1->addMenu(QStringLiteral("&Фаил"));
  N1->setObjectName(QStringLiteral("N1"));
  N2 = AddCommand(N1, "N2", QStringLiteral("Загрузить"), {}, &TForm1::N2Click);
  N3 = AddCommand(N1, "N3", QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S),
                  &TForm1::N3Click);
  N4 = N1->addSeparator();
  N4->setObjectName(QStringLiteral("N4"));
  N5 = AddCommand(N1, "N5", QStringLiteral("&Закрыть"), {}, &TForm1::N5Click);

  N6 = MainMenu1->addMenu(QStringLiteral("&Правка"));
  N6->setObjectName(QStringLiteral("N6"));
  N7 = AddCommand(N6, "N7", QStringLiteral("&Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A),
                  &TForm1::N7Click);
  N8 = AddCommand(N6, "N8", QStringLiteral("&Удалить"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                  &TForm1::N8Click);

  // Added to the menu bar itself, not to a menu, so one click on it runs the command.
  N17 = AddCommand(MainMenu1, "N17", QStringLiteral("П&оиск"), QKeySequence(Qt::Key_F7),
                   &TForm1::N17Click);

  N11 = MainMenu1->addMenu(QStringLiteral("Со&ртировка"));
  N11->setObjectName(QStringLiteral("N11"));
  N22 = AddCommand(N11, "N22", QStringLiteral("По &фамилии"), QKeySequence(Qt::CTRL | Qt::Key_1),
                   &TForm1::N22Click);
  N23 = AddCommand(N11, "N23", QStringLiteral("По &имяни"), QKeySequence(Qt::CTRL | Qt::Key_2),
                   &TForm1::N23Click);
  N24 = AddCommand(N11, "N24", QStringLiteral("По &отчеству"), QKeySequence(Qt::CTRL | Qt::Key_3),
                   &TForm1::N24Click);
  N25 = AddCommand(N11, "N25", QStringLiteral("По &телефону"), QKeySequence(Qt::CTRL | Qt::Key_4),
                   &TForm1::N25Click);
  N26 = AddCommand(N11, "N26", QStringLiteral("По &адресу"), QKeySequence(Qt::CTRL | Qt::Key_5),
                   &TForm1::N26Click);

  N18 = AddCommand(MainMenu1, "N18", QStringLiteral("&О программе"), {}, &TForm1::N18Click);

  new SharedMenuLetters(MainMenu1);

  // Stands after the last AddCommand, when the list holds every command; the separator N4 is not
  // among them.
  Application->SetMenuActions(menuActions_);
}

void TForm1::BuildControls() {
  auto* client = new QWidget(this);
  // The grid takes 457 of the 497 pixels of height, which leaves a strip of 40 for the label and
  // the file name; the field, at 464 and 21 high, ends at 485.
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  WorkField = new TStringGrid(client);
  WorkField->setObjectName(QStringLiteral("WorkField"));
  WorkField->setGeometry(0, 0, 545, 457);
  StartupMark("grid built");

  StaticText1 = new QLabel(QStringLiteral("Имя фаила с базой данных:"), client);
  StaticText1->setObjectName(QStringLiteral("StaticText1"));
  StaticText1->setGeometry(8, 464, 146, 17);
  StaticText1->resize(StaticText1->sizeHint().width(), 17);  // sized to fit its caption
  StaticText1->setFocusPolicy(Qt::NoFocus);

  FileName = new QLineEdit(QString::fromLatin1(kDatabaseFileName), client);
  FileName->setObjectName(QStringLiteral("FileName"));
  FileName->setGeometry(160, 464, 121, 21);
  // DatabasePath takes the path from this field's text, so typing here must not be able to turn
  // the load and the saves to another file.
  FileName->setReadOnly(true);

  // What a screen reader announces for each control.
  WorkField->setAccessibleName(QStringLiteral("Список группы"));
  WorkField->setAccessibleDescription(
      QStringLiteral("Таблица: номер строки, фамилия, имя, отчество, телефон и адрес"));
  StaticText1->setAccessibleName(StaticText1->text());
  StaticText1->setBuddy(FileName);
  FileName->setAccessibleName(QStringLiteral("Имя фаила с базой данных"));
  FileName->setAccessibleDescription(
      QStringLiteral("Файл, в котором хранится список; только для чтения"));

  setTabOrder(WorkField, FileName);
  WorkField->setFocus();
}

std::string TForm1::DatabasePath() const {
  return QFile::encodeName(FileName->text()).toStdString();
}

std::string DataFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return data.isEmpty() ? std::string()
                        : QFile::encodeName(data + QStringLiteral("/tabrix")).toStdString();
}

JournalPlace JournalPlaceOf(const QString& fileName) {
  // As the XDG base directories say: a relative $XDG_STATE_HOME is ignored.
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // An unset variable reads as an empty string and fails this test too. With HOME=/home/u and no
  // state variable, the folder becomes /home/u/.local/state/tabrix.
  if (!state.startsWith(QLatin1Char('/'))) {
    const QString home = qEnvironmentVariable("HOME");
    // The empty place makes main skip both the search for journals left and the keeping of a new
    // one.
    if (!home.startsWith(QLatin1Char('/'))) return {};
    state = home + QStringLiteral("/.local/state");
  }
  return {QFile::encodeName(state + QStringLiteral("/tabrix")).toStdString(),
          SingleInstance::KeyOf(fileName).toStdString(),
          SingleInstance::PathKeyOf(fileName).toStdString()};
}

// Called after the constructor, so the first load is the journal's starting point and not a run of
// recorded changes. With an empty path the session goes on without a journal.
void TForm1::KeepJournal(const std::string& path) {
  if (path.empty()) return;
  journal_ = std::make_unique<SessionJournal>(path, calls_);
  WorkField->Table().SetChangeListener(journal_.get());
  RestartJournal(FileLoss{});  // the table as the first load made it of a new one
}

// Reads known_ and the table as they stand, so call it after the load or save has finished with
// both. Before KeepJournal it does nothing.
void TForm1::RestartJournal(const std::optional<FileLoss>& loss) {
  if (journal_) journal_->Restart(known_, WorkField->Table(), loss);
}

// An empty exitCode means that the window stays. A forced close may end with 0 or 1; an ordinary
// one ends with 0, or stays open when the guard caught an error from FormClose.
void TForm1::closeEvent(QCloseEvent* event) {
  std::optional<int> exitCode;
  if (Application->ClosingByForce()) {
    exitCode = SaveOrRecover();
  } else if (Application->Guard([this] { FormClose(); })) {
    exitCode = 0;
  }
  if (exitCode) {
    event->accept();
    Application->Terminate(*exitCode);  // the main window: boxes still open go with it
  } else {
    event->ignore();
  }
}

// The lock is held over both attempts, so the recovery copy is of the same table that the save
// tried to write. The journal is removed only after one of them has succeeded; when both fail it
// stays, for the next start to complete.
std::optional<int> TForm1::SaveOrKeepRecovery(const std::string& path, const std::string& folder,
                                              std::exception_ptr& failure) {
  // From another thread (the display gone), after the command in progress.
  const std::unique_lock<std::mutex> whole = WorkField->Table().WaitForChange();
  try {
    ::SaveBase(WorkField->Table(), path, known_, calls_, folder);
    if (journal_) journal_->Remove();
    return 0;
  } catch (const std::exception& error) {
    // Taken before the recovery is tried, so that the caller gets the save's own error and not the
    // recovery's.
    failure = std::current_exception();
    try {
      const std::string kept = SaveRecovery(WorkField->Table(), path, folder, calls_);
      if (journal_) journal_->Remove();
      std::fprintf(stderr, "%s: the list could not be saved (%s); it is kept in %s\n",
                   kDatabaseFileName, error.what(), kept.c_str());
      return 1;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
}

std::optional<int> TForm1::SaveOrRecover() {
  std::exception_ptr failure;
  if (const std::optional<int> code = SaveOrKeepRecovery(DatabasePath(), DataFolder(), failure)) {
    return code;
  }
  try {
    // Throwing the stored error again is the way to reach it as a std::exception; failure is
    // always set when no code came back.
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    Application->ShowException(error);  // nothing kept: the window stays
  }
  return std::nullopt;
}

std::function<int()> TForm1::SaveWithoutToolkit() {
  // The path and folder are copied now, since reading them later would use a widget and Qt's
  // paths. The window is held by pointer and must outlive the function's last call; main disarms
  // the display watch before the form goes.
  return [this, path = DatabasePath(), folder = DataFolder()] {
    std::exception_ptr failure;
    if (const std::optional<int> code = SaveOrKeepRecovery(path, folder, failure)) return *code;
    std::fprintf(stderr, "%s: the list could not be saved, nor a recovery copy kept\n",
                 kDatabaseFileName);
    return 1;
  };
}

void TForm1::FormCreate() {
  StartupMark("load begins");
  LoadBase();
  StartupMark("load ends");
}
void TForm1::FormClose() {
  // If the save throws, the next line is not reached: the journal stays and the window remains
  // open.
  SaveList();                        // the window ends: no journal begins again
  if (journal_) journal_->Remove();  // the work is in the list
}
void TForm1::N2Click() { LoadBase(); }
void TForm1::N3Click() { SaveBase(); }
// Goes by way of closeEvent, so this command saves as the title bar's button does.
void TForm1::N5Click() { close(); }
void TForm1::N7Click() { AddRow(WorkField->Table()); }
void TForm1::N8Click() { DeleteRow(WorkField->Table()); }
// Fields count from 1, after the grid's column of row numbers: surname, name, patronymic,
// telephone, address.
void TForm1::N22Click() { SortByColumn(1); }
void TForm1::N23Click() { SortByColumn(2); }
void TForm1::N24Click() { SortByColumn(3); }
void TForm1::N25Click() { SortByColumn(4); }
void TForm1::N26Click() { SortByColumn(5); }

void TForm1::N17Click() {
  // The text is both the box's first content and its answer; a cancelled box leaves the current
  // cell where it was.
  QString text = QStringLiteral("Вельмин");
  if (!InputQuery(QStringLiteral("Поиск по базе данных"),
                  QStringLiteral("Введите подстроку для поиска"), text)) {
    return;
  }
  RecordTable& table = WorkField->Table();
  // A text with a character the code page lacks cannot occur in any cell.
  const std::optional<GridCoord> found =
      IsEncodable(text) ? FindText(table, ToCodePage(text)) : std::nullopt;
  if (found) {
    table.SetCol(found->col);
    table.SetRow(found->row);
  } else {
    MessageBox({QStringLiteral("Строка не найдена"), QStringLiteral("Результат поиска"),
                MB_OK | MB_ICONWARNING, BoxOwner::None});
  }
}

void TForm1::N18Click() {
  MessageBox({AboutText(), QStringLiteral("Демонстрационная программа"), MB_OK | MB_ICONINFORMATION,
              BoxOwner::None});
}

// Part of the window's routines by design; the commands renumber through the table.
void TForm1::RenumberRows() { ::RenumberRows(WorkField->Table()); }
void TForm1::LoadBase() {
  // What the load learns of the file is written under the table's lock, as
  // a save from another thread reads it.
  const RecordTable::UpdateScope whole(WorkField->Table());
  // The early load serves once: the exchange clears the pointer, so a later load by command reads
  // the file anew.
  if (EarlyLoad* early = std::exchange(early_, nullptr)) {
    // The reading thread must be done before its result is looked at or taken.
    early->Wait();
    StartupMark("early load ready");
    if (early->FileName() == DatabasePath()) {
      try {
        // Returns with no journal restart because this runs inside the constructor, before
        // KeepJournal starts one from this table. When the result is not taken, the file is read
        // in the ordinary way below.
        if (early->TakeInto(WorkField->Table(), known_)) return;
      } catch (...) {
        RestartJournal(std::nullopt);  // from what the failed load left
        throw;
      }
    }
  }
  // A load on command whose file has no record leaves the table as it
  // was: the journal keeps that table whole, as after a failed load.
  bool records = false;
  try {
    records = ::LoadBase(WorkField->Table(), DatabasePath(), known_, calls_);
  } catch (...) {
    RestartJournal(std::nullopt);
    throw;
  }
  // After records were read, the file gives the whole table back, so the loss is empty; without
  // records there is no such file, and nullopt makes the journal hold everything.
  RestartJournal(records ? std::optional<FileLoss>(FileLoss{}) : std::nullopt);
}
void TForm1::SaveBase() {
  // A save that throws skips the restart, so the journal goes on from its earlier start and keeps
  // the unsaved work.
  RestartJournal(SaveList());  // the list holds the work so far
}
std::optional<FileLoss> TForm1::SaveList() {
  const RecordTable::UpdateScope whole(WorkField->Table());
  return ::SaveBaseNoting(WorkField->Table(), DatabasePath(), known_, calls_, DataFolder());
}
// The leading colons are needed: the plain name would find this member, which takes no table.
void TForm1::SortByColumn(int field) { ::SortByColumn(WorkField->Table(), field); }
