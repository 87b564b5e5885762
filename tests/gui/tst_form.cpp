// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window: its settings, menu, shortcuts, live editing, the close
// routes, the error report and the About box.
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWindow>
#include <QtTest>

#include "app/tabrixu.h"
#include "platform/dialogs/error_report.h"
#include "platform/dialogs/input_query.h"
#include "platform/grid/cell_editor.h"
#include "platform/grid/string_grid.h"
#include "platform/keys/menu_letters.h"
#include "platform/keys/type_ahead.h"
#include "platform/text/code_page.h"
#include "storage/database_file.h"
#include "table/record_table.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/faulty_file_calls.h"

namespace {

// The system's file calls, counting the saves that put a new Tabrix.dat in
// place.
class SaveCounter : public FileCalls {
 public:
  int Rename(const char* from, const char* to) override {
    const int result = FileCalls::Rename(from, to);
    if (result == 0 && QFileInfo(QString::fromLocal8Bit(to)).fileName() == u"Tabrix.dat"_qs) {
      ++saves;
    }
    return result;
  }
  int saves = 0;
};

// Shows the window and makes it the active one; false when it never is.
[[nodiscard]] bool ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  return QTest::qWaitForWindowActive(&window);
}

QWidget* EditorOf(TForm1& form) { return form.WorkField->viewport()->findChild<QLineEdit*>(); }

// Opens the cell editor on the current cell with F2.
QLineEdit* OpenEditor(TForm1& form) {
  form.WorkField->setFocus();
  QTest::keyClick(form.WorkField, Qt::Key_F2);
  return qobject_cast<QLineEdit*>(EditorOf(form));
}

}  // namespace

class TestForm : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qApp->setQuitOnLastWindowClosed(false); }
  void cleanup() { QTRY_VERIFY(NoKeyOnItsWay()); }

  void WindowAndControls() {
    WorkingDirectory dir;
    dir.Write("a b\r\n");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), u"База данных 'Группа K4-27'"_qs);
    QCOMPARE(form.centralWidget()->size(), QSize(545, 497));
    QCOMPARE(form.minimumSize(), form.maximumSize());  // not resizable
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form.WorkField->geometry(), QRect(0, 0, 545, 457));
    QCOMPARE(form.StaticText1->text(), u"Имя фаила с базой данных:"_qs);
    QCOMPARE(form.StaticText1->pos(), QPoint(8, 464));
    QCOMPARE(form.FileName->geometry(), QRect(160, 464, 121, 21));
    QVERIFY(form.FileName->isReadOnly());
    QCOMPARE(form.FileName->text(), u"Tabrix.dat"_qs);
    QCOMPARE(form.font().pixelSize(), 11);
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.WorkField->setFocus();
    QTest::keyClick(form.WorkField, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.FileName));
    QTest::keyClick(form.FileName, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.WorkField));
    QCOMPARE(form.StaticText1->focusPolicy(), Qt::NoFocus);
  }

  void ControlsCarryAccessibleNames() {
    WorkingDirectory dir;
    dir.Write("");
    TForm1 form;
    for (QWidget* control :
         {static_cast<QWidget*>(form.WorkField), static_cast<QWidget*>(form.StaticText1),
          static_cast<QWidget*>(form.FileName)}) {
      QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
    QVERIFY(!form.WorkField->accessibleDescription().isEmpty());
    QVERIFY(!form.FileName->accessibleDescription().isEmpty());
    QCOMPARE(form.StaticText1->buddy(), static_cast<QWidget*>(form.FileName));
  }

  void MenuStructureAndShortcutTexts() {
    WorkingDirectory dir;
    dir.Write("");
    BoxRecorder boxes;
    TForm1 form;
    QStringList bar;
    for (QAction* action : form.MainMenu1->actions()) bar << action->text();
    QCOMPARE(bar, (QStringList{u"&Фаил"_qs, u"&Правка"_qs, u"П&оиск"_qs, u"Со&ртировка"_qs,
                               u"&О программе"_qs}));
    QVERIFY(form.N17->menu() == nullptr && form.N18->menu() == nullptr);
    QCOMPARE(form.N17->shortcut(), QKeySequence(Qt::Key_F7));

    QCOMPARE(form.N1->actions(), (QList<QAction*>{form.N2, form.N3, form.N4, form.N5}));
    QVERIFY(form.N4->isSeparator());
    QCOMPARE(form.N6->actions(), (QList<QAction*>{form.N7, form.N8}));
    QCOMPARE(form.N11->actions(),
             (QList<QAction*>{form.N22, form.N23, form.N24, form.N25, form.N26}));

    const std::pair<QAction*, QString> items[] = {
        {form.N2, u"Загрузить"_qs},
        {form.N3, u"Сохранить\tCtrl+S"_qs},
        {form.N5, u"&Закрыть"_qs},
        {form.N7, u"&Добавить\tCtrl+A"_qs},
        {form.N8, u"&Удалить\tCtrl+Del"_qs},
        {form.N22, u"По &фамилии\tCtrl+1"_qs},
        {form.N23, u"По &имяни\tCtrl+2"_qs},
        {form.N24, u"По &отчеству\tCtrl+3"_qs},
        {form.N25, u"По &телефону\tCtrl+4"_qs},
        {form.N26, u"По &адресу\tCtrl+5"_qs},
    };
    for (const auto& [action, shown] : items) {
      QString text = action->text();
      if (!action->shortcut().isEmpty()) {
        text += u'\t' + action->shortcut().toString(QKeySequence::NativeText);
      }
      QCOMPARE(text, shown);
      QVERIFY(action->isEnabled() && action->isVisible() && !action->isCheckable());
    }
    QVERIFY(boxes.boxes.empty());
  }

  void EveryKeystrokeReachesTheCellAtOnce() {
    WorkingDirectory dir;
    dir.Write("a b\r\n");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    RecordTable& table = form.WorkField->Table();
    table.SetCol(2);
    QLineEdit* editor = OpenEditor(form);
    QVERIFY(editor);
    QCOMPARE(editor->accessibleName(), u"Имя, строка 1"_qs);  // what a screen reader names it
    editor->selectAll();
    QTest::keyClicks(editor, "xz");
    QCOMPARE(table.Cell(2, 1), std::string("xz"));
    // The write-back keeps the cursor where it was.
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClicks(editor, "y");
    QCOMPARE(table.Cell(2, 1), std::string("xyz"));
    QCOMPARE(editor->cursorPosition(), 2);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);  // undo still works
    QCOMPARE(table.Cell(2, 1), std::string("xz"));

    // A character outside the code page is refused.
    QTest::sendKeyEvent(QTest::Press, editor, Qt::Key_unknown, u"中"_qs, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Press, editor, Qt::Key_unknown, u"ж"_qs, Qt::NoModifier);
    QCOMPARE(table.Cell(2, 1), std::string("x") + ToCodePage(u"ж"_qs) + "z");
    QCOMPARE(editor->text(), u"xжz"_qs);
  }

  void TabInTheEditorEndsTheEditingAndMovesTheFocus_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
  }
  void TabInTheEditorEndsTheEditingAndMovesTheFocus() {
    QFETCH(int, key);
    WorkingDirectory dir;
    dir.Write("a b\r\nc d\r\n");
    TForm1 form;
    QVERIFY(ShowActive(form));
    RecordTable& table = form.WorkField->Table();
    QLineEdit* editor = OpenEditor(form);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "b");
    QTest::keyClick(editor, Qt::Key(key));
    QTest::keyClicks(QApplication::focusWidget(), "cd");  // goes nowhere: the field is read-only
    QCOMPARE(table.Cell(1, 1), std::string("ab"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.FileName));
    QTRY_VERIFY(EditorOf(form) == nullptr);
    QCOMPARE(table.Current(), (GridCoord{1, 1}));  // Tab never moves between cells
    QTest::keyClick(form.FileName, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.WorkField));
    QCOMPARE(table.Current(), (GridCoord{1, 1}));
  }

  void ACellOfAnyLengthIsEditedWhole() {
    WorkingDirectory dir;
    const std::string longText(40000, 'w');
    dir.Write(longText + "x tail\r\n");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    RecordTable& table = form.WorkField->Table();
    QLineEdit* editor = OpenEditor(form);
    auto* cell = qobject_cast<CellEditor*>(editor);
    QVERIFY(cell);
    QCOMPARE(cell->WholeText().size(), qsizetype(40001));
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(table.Cell(1, 1), longText);
    QTest::keyClicks(editor, "yz");
    QCOMPARE(table.Cell(1, 1), longText + "yz");
  }

  // A command's trigger returns at once, as a key press or an accessibility
  // client's action waits for it; the box the command opens comes from the
  // event loop.
  void ATriggerReturnsBeforeTheCommandRuns() {
    WorkingDirectory dir;
    dir.Write("a\r\n");
    BoxRecorder boxes;
    TForm1 form;
    form.N18->trigger();
    QVERIFY(boxes.boxes.empty());
    RunQueuedCommands();
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
  }

  // What queueing a command trades away: a trigger from anywhere but the
  // user's input (here, code; in the program, an accessibility client)
  // returns first, while a command chosen by a key has run by the time the
  // key has been handled, before any later key.
  void AKeyRunsItsCommandBeforeTheNextKey() {
    WorkingDirectory dir;
    dir.Write("a\r\nb\r\n");
    TForm1 form;
    QVERIFY(ShowActive(form));
    RecordTable& table = form.WorkField->Table();
    form.WorkField->setFocus();
    QTest::keyClick(form.WorkField, Qt::Key_A, Qt::ControlModifier);  // no event loop between
    QCOMPARE(table.RowCount(), 4);
    QTest::keyClicks(form.WorkField, "x");
    QCOMPARE(table.Cell(1, 1), std::string("x"));  // into the new row
    QCOMPARE(table.Cell(1, 2), std::string("a"));
    form.N7->trigger();  // not from input: queued
    QCOMPARE(table.RowCount(), 4);
    RunQueuedCommands();
    QCOMPARE(table.RowCount(), 5);
  }

  // Keys already read when a command opens a dialog or a box (posted to
  // the window before F7 is handled, as a fast typist's keys are) go to the
  // dialog, then to the box, then back to the window, in order; none is
  // dropped as meant for the blocked window, none acts on the window early.
  void KeysTypedAheadOfADialogReachItInOrder_data() {
    QTest::addColumn<QList<int>>("keys");  // after F7; a letter's text is its own
    QTest::addColumn<int>("rows");         // left in the table
    QTest::addColumn<int>("current");      // the current row
    QTest::addColumn<QString>("firstSurname");
    const int ctrlA = int(Qt::ControlModifier) | Qt::Key_A;
    const int ctrlDel = int(Qt::ControlModifier) | Qt::Key_Delete;
    QTest::newRow("found, its row deleted")
        << QList<int>{Qt::Key_B, Qt::Key_Return, ctrlDel} << 2 << 2 << u"Петров"_qs;
    QTest::newRow("not found, the box answered, a row added")
        << QList<int>{Qt::Key_Z, Qt::Key_Return, Qt::Key_Return, ctrlA} << 4 << 1 << u""_qs;
    QTest::newRow("cancelled, the current row deleted")
        << QList<int>{Qt::Key_B, Qt::Key_Escape, ctrlDel} << 2 << 1 << u"b"_qs;
  }
  void KeysTypedAheadOfADialogReachItInOrder() {
    QFETCH(QList<int>, keys);
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(QString, firstSurname);
    WorkingDirectory dir;
    dir.Write(ToCodePage(u"Петров Иван\r\nb Олег\r\nСидоров Пётр\r\n"_qs));
    TForm1 form;
    QVERIFY(ShowActive(form));
    RecordTable& table = form.WorkField->Table();
    form.WorkField->setFocus();
    for (const int combined : keys) {
      const auto modifiers = Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask);
      const int key = combined & ~static_cast<int>(Qt::KeyboardModifierMask);
      const QString text = key >= Qt::Key_A && key <= Qt::Key_Z && !modifiers
                               ? QString(QChar(key)).toLower()
                               : QString();
      for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QCoreApplication::postEvent(form.windowHandle(), new QKeyEvent(type, key, modifiers, text));
      }
    }
    // Should the keys never arrive, the deadline closes what they were for.
    AnswerWhenShown<QMessageBox> leftOpen([](QMessageBox*) {});
    QTest::keyClick(form.WorkField, Qt::Key_F7);
    QTRY_COMPARE(table.RowCount(), rows + 1);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    for (QWidget* window : QApplication::topLevelWidgets()) {
      QVERIFY2(window == &form || !window->isVisible(), qPrintable(window->windowTitle()));
    }
    QCOMPARE(table.Row(), current);
    QCOMPARE(ToUnicode(table.Cell(1, 1)), firstSurname);
  }

  // A key the window system still sends to a box just closed goes on to
  // the window, as if typed there.
  void AKeyForABoxJustClosedGoesToTheWindow() {
    WorkingDirectory dir;
    dir.Write("a\r\n");
    TForm1 form;
    QVERIFY(ShowActive(form));
    RecordTable& table = form.WorkField->Table();
    QDialog box(&form);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.hide();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QCoreApplication::postEvent(box.windowHandle(),
                                  new QKeyEvent(type, Qt::Key_A, Qt::ControlModifier));
    }
    QTRY_COMPARE(table.RowCount(), 3);
  }

  // A layout without Latin letters: the shortcut matches by the key's place
  // on the US layout (X keycode 38 holds A, 39 S), in the grid and in the
  // cell editor; the key itself goes no further. A Latin letter matches as
  // it always did.
  void ShortcutsMatchByTheKeysPlaceOnANonLatinLayout() {
    WorkingDirectory dir;
    dir.Write("a\r\nb\r\n");
    TForm1 form;
    QVERIFY(ShowActive(form));
    RecordTable& table = form.WorkField->Table();
    auto press = [](QWidget* target, int key, quint32 keycode, const QString& text) {
      // A Cyrillic letter's key code is its capital's Unicode value.
      for (QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress}) {
        QKeyEvent event(type, key, Qt::ControlModifier, keycode, 0, 0, text);
        QApplication::sendEvent(target, &event);
      }
    };
    form.WorkField->setFocus();
    press(form.WorkField, 0x0424, 38, u"ф"_qs);  // Ctrl+Ф: Добавить
    QCOMPARE(table.RowCount(), 4);
    QLineEdit* editor = OpenEditor(form);
    QVERIFY(editor);
    QTest::keyClicks(editor, "n");
    press(editor, 0x042B, 39, u"ы"_qs);  // Ctrl+Ы: Сохранить
    QVERIFY(dir.Read().find("n ") == 0);
    QCOMPARE(editor->text(), u"n"_qs);   // the key itself typed nothing
    press(editor, 0x0417, 25, u"з"_qs);  // Ctrl+З: the place of P, no command
    QCOMPARE(table.RowCount(), 4);
    // In a dialog over the window the key is the dialog's own: typed once
    // the dialog has the keyboard (a key typed before would be held, and
    // go on to the window once the dialog is closed here by code).
    int rowsWithTheDialogOpen = 0;
    AnswerWhenShown<QDialog> inDialog([&](QDialog* dialog) {
      QTRY_VERIFY(TypeAhead::Instance()->CurrentState() != TypeAhead::State::kHolding);
      press(dialog->focusWidget(), 0x0424, 38, u"ф"_qs);
      rowsWithTheDialogOpen = table.RowCount();
      dialog->reject();
    });
    form.WorkField->setFocus();
    QTest::keyClick(form.WorkField, Qt::Key_F7);
    QVERIFY(inDialog.Seen());
    QCOMPARE(rowsWithTheDialogOpen, 4);
    QTRY_VERIFY(TypeAhead::Instance()->Settled());
    QCOMPARE(table.RowCount(), 4);  // nor after it
  }

  // Keys sent back to the main window after a box closed, before the window
  // manager has made it active again: its menu shortcuts still act (the
  // toolkit's own act only in the active window), other keys go on to it.
  void MenuShortcutsReachTheWindowBeforeItIsActiveAgain() {
    WorkingDirectory dir;
    dir.Write("a\r\nb\r\n");
    TForm1 form;
    QVERIFY(ShowActive(form));
    form.WorkField->setFocus();
    QWidget other;  // what is active meanwhile
    QVERIFY(ShowActive(other));
    QVERIFY(QGuiApplication::focusWindow() != form.windowHandle());
    RecordTable& table = form.WorkField->Table();
    const auto send = [&](int key, Qt::KeyboardModifiers modifiers) {
      QKeyEvent press(QEvent::KeyPress, key, modifiers);
      QApplication::sendEvent(form.windowHandle(), &press);
      RunQueuedCommands();
    };
    send(Qt::Key_A, Qt::ControlModifier);  // Добавить
    QCOMPARE(table.RowCount(), 4);
    send(Qt::Key_Delete, Qt::ControlModifier);  // Удалить
    QCOMPARE(table.RowCount(), 3);
    send(Qt::Key_Down, Qt::NoModifier);  // no shortcut: the grid's own key
    QCOMPARE(table.Current().row, 2);
  }

  void MenuShortcutsWinOverTheCellEditor() {
    WorkingDirectory dir;
    dir.Write("a\r\nb\r\nc\r\n");
    TForm1 form;
    QVERIFY(ShowActive(form));  // window shortcuts work in the active window
    RecordTable& table = form.WorkField->Table();
    table.SetRow(2);
    QLineEdit* editor = OpenEditor(form);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "q");
    QCOMPARE(table.Cell(1, 2), std::string("bq"));

    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    RunQueuedCommands();
    QCOMPARE(dir.Read(), FormatRecords(table));
    QVERIFY(dir.Read().find("bq") != std::string::npos);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    RunQueuedCommands();
    QCOMPARE(table.RowCount(), 5);
    QCOMPARE(table.Cell(1, 2), std::string());
    QCOMPARE(table.Cell(1, 3), std::string("bq"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    RunQueuedCommands();
    QCOMPARE(table.RowCount(), 4);
    QCOMPARE(table.Cell(1, 2), std::string("bq"));
    QCOMPARE(table.Cell(0, 3), std::string("3"));

    // Also from the read-only file name field.
    form.FileName->setFocus();
    QTest::keyClick(form.FileName, Qt::Key_A, Qt::ControlModifier);
    RunQueuedCommands();
    QCOMPARE(table.RowCount(), 5);
  }

  void ASharedMenuLetterHighlightsEachItemInTurnAndEnterRunsIt() {
    WorkingDirectory dir;
    dir.Write("a\r\n");
    BoxRecorder boxes;
    int searches = 0;
    SetInputQueryHook([&](const QString&, const QString&, QString&) {
      ++searches;
      return false;
    });
    TForm1 form;
    QVERIFY(ShowActive(form));
    auto* letters = form.MainMenu1->findChild<SharedMenuLetters*>();
    QVERIFY(letters);
    const Qt::Key o = Qt::Key(0x041E);  // Cyrillic О, in "П&оиск" and "&О программе"
    form.WorkField->setFocus();
    auto altO = [&] {
      QTest::sendKeyEvent(QTest::Click, form.WorkField, o, u"о"_qs, Qt::AltModifier);
    };

    altO();
    QCOMPARE(letters->Highlighted(), form.N17);
    QCOMPARE(form.MainMenu1->activeAction(), form.N17);
    altO();
    QCOMPARE(letters->Highlighted(), form.N18);
    QCOMPARE(searches, 0);  // a press only highlights
    QVERIFY(boxes.boxes.empty());
    QTest::keyClick(form.WorkField, Qt::Key_Return);
    RunQueuedCommands();
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    QCOMPARE(boxes.boxes[0].caption, u"Демонстрационная программа"_qs);
    QCOMPARE(letters->Highlighted(), nullptr);

    altO();  // from the first again
    QCOMPARE(letters->Highlighted(), form.N17);
    QTest::keyClick(form.WorkField, Qt::Key_Escape);
    QCOMPARE(letters->Highlighted(), nullptr);
    QTest::keyClick(form.WorkField, Qt::Key_Return);  // nothing highlighted: nothing runs
    RunQueuedCommands();
    QCOMPARE(searches, 0);
    altO();
    QTest::keyClick(form.WorkField, Qt::Key_Enter, Qt::KeypadModifier);
    RunQueuedCommands();
    QCOMPARE(searches, 1);
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    SetInputQueryHook({});
  }

  void EveryCloseRouteSavesOnceAndCloses_data() {
    QTest::addColumn<int>("route");
    QTest::newRow("menu Закрыть") << 0;
    QTest::newRow("close button / Alt+F4 (window system close)") << 1;
    QTest::newRow("QWidget::close") << 2;
    QTest::newRow("SIGTERM") << 3;
    QTest::newRow("SIGHUP") << 4;
    QTest::newRow("SIGINT") << 5;
  }
  void EveryCloseRouteSavesOnceAndCloses() {
    QFETCH(int, route);
    WorkingDirectory dir;
    dir.Write("a\r\n");
    SaveCounter counter;
    TForm1 form(counter);
    Application->SetMainForm(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.WorkField->Table().SetCell(2, 1, "typed");
    switch (route) {
      case 0: Run(form.N5); break;
      case 1: form.windowHandle()->close(); break;
      case 2: form.close(); break;
      case 3: raise(SIGTERM); break;
      case 4: raise(SIGHUP); break;
      case 5: raise(SIGINT); break;
    }
    QTRY_VERIFY(!form.isVisible());
    // What the close left queued runs now; a second save must not come of it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(counter.saves, 1);
    QCOMPARE(dir.Read(), FormatRecords(form.WorkField->Table()));
    QVERIFY(dir.Read().find("a typed") == 0);
  }

  void ClosingWithNothingChangedRewritesTheFile() {
    WorkingDirectory dir;
    dir.Write("a    b\r\n\r\nc\n");  // laid out as no save writes it
    TForm1 form;
    form.show();
    form.close();
    QCOMPARE(dir.Read(), std::string("a b       \r\nc         \r\n"));
  }

  void AFailingSaveKeepsTheWindowOpenAndTheNextCloseTriesAgain() {
    WorkingDirectory dir;
    QDir().mkdir(dir.File("Tabrix.dat"));
    BoxRecorder boxes;
    TForm1 form;  // the load fails too
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    form.close();
    QVERIFY(form.isVisible());
    Run(form.N5);
    QVERIFY(form.isVisible());
    QCOMPARE(boxes.boxes.size(), std::size_t{3});
    for (const MessageBoxRequest& box : boxes.boxes) {
      QCOMPARE(box.text, u"File access denied."_qs);
      QCOMPARE(box.caption, Application->Title());
      QCOMPARE(box.flags, MB_OK | MB_ICONSTOP);
      QVERIFY(box.owner == BoxOwner::Application);
    }
    QDir().rmdir(dir.File("Tabrix.dat"));
    form.close();
    QVERIFY(!form.isVisible());
  }

  // A close that no one can answer (SIGTERM here) that cannot save keeps
  // the table in a recovery file and ends with exit code 1, without a box;
  // where even that fails, the window stays with the save's error, as after
  // an ordinary close, so that nothing is lost either way.
  void AForcedCloseThatCannotSaveKeepsARecoveryCopy() {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldData); });
    for (const bool recoverable : {true, false}) {
      QTemporaryDir data;
      qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
      WorkingDirectory dir;
      dir.Write("a b\r\n");
      BoxRecorder boxes;
      TForm1 form;
      Application->SetMainForm(&form);
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      form.WorkField->Table().SetCell(1, 1, "edited");
      QVERIFY(QFile::remove(dir.File("Tabrix.dat")));
      QVERIFY(QDir().mkdir(dir.File("Tabrix.dat")));  // the save is refused
      if (!recoverable) WriteBytes((data.path() + "/tabrix").toStdString(), "in the way");
      raise(SIGTERM);
      if (recoverable) {
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(Application->Run(), 1);
        QVERIFY(boxes.boxes.empty());
        const QStringList kept = QDir(data.path() + "/tabrix/recovered").entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(ReadBytes((data.path() + "/tabrix/recovered/" + kept[0]).toStdString()),
                 FormatRecords(form.WorkField->Table()));
      } else {
        QTRY_COMPARE(boxes.boxes.size(), std::size_t{1});
        QCOMPARE(boxes.boxes[0].text, u"File access denied."_qs);
        QVERIFY(form.isVisible());
        QDir().rmdir(dir.File("Tabrix.dat"));
        form.close();  // an ordinary close again: it saves
        QVERIFY(!form.isVisible());
        QVERIFY(dir.Read().find("edited") == 0);
      }
    }
  }

  void AFailedLoadKeepsTheFileBesideItAtTheClose() {
    WorkingDirectory dir;
    std::string theirs;
    for (int i = 0; i < 20000; ++i) theirs += "theirs " + std::to_string(i) + "\r\n";
    dir.Write(theirs);
    BoxRecorder boxes;
    FaultyFileCalls calls;
    calls.FailNth("read", 2);  // the second block's read: part of the list is in the table
    TForm1 form(calls);
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    QVERIFY(form.WorkField->Table().RowCount() > 2);
    form.show();
    form.close();
    QVERIFY(!form.isVisible());
    QFile backup(dir.File("Tabrix.dat.bak"));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.readAll().toStdString(), theirs);
    QCOMPARE(dir.Read(), FormatRecords(form.WorkField->Table()));
    QCOMPARE(boxes.boxes.size(), std::size_t{1});  // no new box or message
  }

  // Ctrl+S begins the session's journal anew from the saved list; the close
  // saves and removes it, beginning none.
  void TheCloseRemovesTheJournalAndBeginsNoOther() {
    WorkingDirectory dir;
    dir.Write("a\r\n");
    FaultyFileCalls calls;
    TForm1 form(calls);
    const std::string journal = dir.File("state/list.journal").toStdString();
    const auto begun = [&] {
      return std::count_if(calls.log.begin(), calls.log.end(), [&](const FileCall& call) {
        return call.kind == "open" && call.path == journal + ".new";
      });
    };
    form.KeepJournal(journal);
    QCOMPARE(begun(), 1);
    form.show();
    form.N3Click();
    QCOMPARE(begun(), 2);
    QVERIFY(QFileInfo::exists(QString::fromStdString(journal)));
    form.close();
    QVERIFY(!form.isVisible());
    QCOMPARE(begun(), 2);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(journal)));
  }

  void TheRealErrorReportBlocksTheApplicationUntilClosed() {
    WorkingDirectory dir;
    dir.Write("a\r\n");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QFile::remove(dir.File("Tabrix.dat"));
    QDir().mkdir(dir.File("Tabrix.dat"));  // the save is refused
    struct Seen {
      Qt::WindowModality modality = Qt::NonModal;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      QString text, title;
      bool windowBlocked = false;
    } seen;
    AnswerWhenShown<QMessageBox> answer([&](QMessageBox* box) {
      seen = {box->windowModality(), box->icon(), box->text(), box->windowTitle(),
              QApplication::activeModalWidget() == box};
      box->button(QMessageBox::Ok)->click();
    });
    Run(form.N3);  // returns when the report is closed
    QVERIFY(answer.Seen());
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QVERIFY(seen.windowBlocked);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.text, u"File access denied."_qs);
    QCOMPARE(seen.title, Application->Title());
    QVERIFY(form.isVisible());
  }

  void StartWithoutFileReportsBeforeTheWindowShows() {
    WorkingDirectory dir;
    BoxRecorder boxes;
    TForm1 form;
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    QCOMPARE(boxes.boxes[0].text, u"File not found."_qs);
    QVERIFY(!form.isVisible());
    const RecordTable& table = form.WorkField->Table();
    QCOMPARE(table.Cell(1, 0), ToCodePage(u"Фамилия"_qs));
    QCOMPARE(table.RowCount(), 2);
    QCOMPARE(table.Cell(0, 1), std::string());
  }

  void ErrorReportText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "File not found"
                            << "File not found.";
    QTest::newRow("digit") << "I/O error 32"
                           << "I/O error 32.";
    QTest::newRow("colon") << "a:"
                           << "a:.";
    QTest::newRow("question mark") << "a?"
                                   << "a?.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("space") << "a "
                           << "a ";
    QTest::newRow("exclamation") << "a!"
                                 << "a!";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("parenthesis") << "a)"
                                 << "a)";
    QTest::newRow("slash (47)") << "a/"
                                << "a/.";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("Cyrillic") << u"Ошибка"_qs << u"Ошибка."_qs;
  }
  void ErrorReportText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(::ErrorReportText(ToCodePage(message)), shown);
  }

  void TitleFromProgramName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("Linux program") << "/usr/bin/tabrix"
                                   << "tabrix";
    QTest::newRow("upper case with extension") << "C:/APPS/TABRIX.EXE"
                                               << "Tabrix";
    QTest::newRow("cut before first full stop") << "./My.Prog.exe"
                                                << "My";
    QTest::newRow("mixed case") << "TaBrIx"
                                << "Tabrix";
  }
  void TitleFromProgramName() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(::TitleFromProgramName(path), title);
  }

  void AboutBoxLeavesTheMainWindowEnabled() {
    WorkingDirectory dir;
    dir.Write("");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList lines = AboutText().split(QChar(13));
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    QVERIFY(lines[0].endsWith(u" / Июнь 1999 "_qs));
    QCOMPARE(lines[1], u"Вельмин Леонид"_qs);
    QVERIFY(lines[2].startsWith(u"E-mail: "_qs));

    struct Seen {
      QString title, text;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      bool formEnabled = false, commandEnabled = false;
    } seen;
    AnswerWhenShown<QMessageBox> answer([&](QMessageBox* box) {
      seen = {box->windowTitle(), box->text(), box->icon(), form.isEnabled(), form.N7->isEnabled()};
      Run(form.N7);  // the main window still takes commands
      box->button(QMessageBox::Ok)->click();
    });
    const int rows = form.WorkField->Table().RowCount();
    Run(form.N18);  // returns when the box is closed
    QVERIFY(answer.Seen());
    QCOMPARE(seen.title, u"Демонстрационная программа"_qs);
    QCOMPARE(seen.text, AboutText().replace(QChar(13), QChar(10)));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QVERIFY(seen.formEnabled);
    QVERIFY(seen.commandEnabled);
    QCOMPARE(form.WorkField->Table().RowCount(), rows + 1);
  }
};

TABRIX_GUI_TEST_MAIN(TestForm)
#include "tst_form.moc"
