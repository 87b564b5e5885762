// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The search command: the text-entry dialog, the jump to the found cell, and
// the not-found message.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "app/tabrixu.h"
#include "platform/dialogs/input_query.h"
#include "platform/grid/string_grid.h"
#include "platform/text/code_page.h"
#include "tests/gui/gui_test_support.h"

namespace {

// Answers the text-entry dialog with a given text (or Cancel) and keeps
// what it was opened with.
class QueryRecorder {
 public:
  QueryRecorder() {
    SetInputQueryHook([this](const QString& caption, const QString& prompt, QString& value) {
      captions << caption;
      prompts << prompt;
      initial << value;
      if (!accept) return false;
      value = answer;
      return true;
    });
  }
  ~QueryRecorder() { SetInputQueryHook({}); }
  bool accept = true;
  QString answer;
  QStringList captions, prompts, initial;
};

const char kBase[] =
    "\xce\xf0\xeb\xee\xe2\xe0 \xc8\xe2\xe0\xed\xed\xe0 \r\n"  // Орлова Иванна
    "\xc1\xe5\xeb\xff\xe5\xe2 \xc8\xe3\xee\xf0\xfc \r\n"      // Беляев Игорь
    "\xc8\xe2\xe0\xed\xee\xe2 \xce\xeb\xe5\xe3 \r\n";         // Иванов Олег

void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, ch, Qt::NoModifier);
}

}  // namespace

// The window on the base table, a range selected from (2, 1) to (3, 2).
struct BaseWindow {
  BaseWindow() { table.Select({2, 1}, {2, 1, 3, 2}); }
  WorkingDirectory dir;
  bool written = (dir.Write(kBase), true);  // before the window loads it
  TForm1 form;
  RecordTable& table = form.WorkField->Table();
};

class TestSearch : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qApp->setQuitOnLastWindowClosed(false); }
  void cleanup() { QTRY_VERIFY(NoKeyOnItsWay()); }

  void FindsTheFirstCellFieldByField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::newRow("surname of row 3 before first name of row 1") << u"Иван"_qs << 1 << 3;
    QTest::newRow("inside a word") << u"ван"_qs << 1 << 3;
    QTest::newRow("first name") << u"Иг"_qs << 2 << 2;
    QTest::newRow("case counts") << u"иванов"_qs << 0 << 0;
    QTest::newRow("header title") << u"Фамилия"_qs << 0 << 0;
    QTest::newRow("row number") << u"2"_qs << 0 << 0;
    QTest::newRow("empty") << QString() << 0 << 0;
    QTest::newRow("outside the code page") << u"中"_qs << 0 << 0;
  }
  void FindsTheFirstCellFieldByField() {
    QFETCH(QString, text);
    QFETCH(int, col);
    QFETCH(int, row);
    BaseWindow window;
    TForm1& form = window.form;
    RecordTable& table = window.table;
    QueryRecorder query;
    query.answer = text;
    BoxRecorder boxes;
    Run(form.N17);
    QCOMPARE(query.captions, QStringList{u"Поиск по базе данных"_qs});
    QCOMPARE(query.prompts, QStringList{u"Введите подстроку для поиска"_qs});
    QCOMPARE(query.initial, QStringList{u"Вельмин"_qs});
    if (col == 0) {
      QCOMPARE(boxes.boxes.size(), std::size_t{1});
      QCOMPARE(boxes.boxes[0].text, u"Строка не найдена"_qs);
      QCOMPARE(boxes.boxes[0].caption, u"Результат поиска"_qs);
      QCOMPARE(boxes.boxes[0].flags, MB_OK | MB_ICONWARNING);
      QVERIFY(boxes.boxes[0].owner == BoxOwner::None);
      QCOMPARE(table.Current(), (GridCoord{2, 1}));
      QCOMPARE(table.Selection(), (GridRect{2, 1, 3, 2}));
    } else {
      QVERIFY(boxes.boxes.empty());
      QCOMPARE(table.Current(), (GridCoord{col, row}));
      QCOMPARE(table.Selection(), (GridRect{col, row, col, row}));
    }
  }

  void CancelChangesNothingAndTheTextStartsAfreshEachTime() {
    BaseWindow window;
    TForm1& form = window.form;
    RecordTable& table = window.table;
    QueryRecorder query;
    query.answer = u"Олег"_qs;
    Run(form.N17);
    QCOMPARE(table.Current(), (GridCoord{2, 3}));
    Run(form.N17);  // the same text lands on the same cell
    QCOMPARE(table.Current(), (GridCoord{2, 3}));
    table.Select({2, 1}, {2, 1, 3, 2});
    query.accept = false;
    Run(form.N17);
    QCOMPARE(table.Current(), (GridCoord{2, 1}));
    QCOMPARE(table.Selection(), (GridRect{2, 1, 3, 2}));
    QCOMPARE(query.initial, (QStringList{u"Вельмин"_qs, u"Вельмин"_qs, u"Вельмин"_qs}));
  }

  void TheRealDialogTypedIntoAndAnswered() {
    WorkingDirectory dir;
    dir.Write(kBase);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    RecordTable& table = form.WorkField->Table();
    BoxRecorder boxes;

    // What the dialog showed when it opened; it is then typed into and
    // answered with a key.
    struct Seen {
      QString title, prompt, text, selected;
      bool focused = false;
      int maxLength = 0;
      QStringList buttons;
    };
    auto answer = [](Seen& seen, bool enter, const QString& text) {
      return std::make_unique<AnswerWhenShown<QDialog>>([&seen, enter, text](QDialog* dialog) {
        auto* field = dialog->findChild<QLineEdit*>();
        auto* label = dialog->findChild<QLabel*>();
        if (!field || !label) {
          dialog->close();
          return;
        }
        seen = {dialog->windowTitle(),
                label->text(),
                field->text(),
                field->selectedText(),
                // The dialog's keyboard goes to the field (whether the
                // window system has made the dialog active yet or not).
                dialog->focusWidget() == field,
                field->maxLength(),
                {}};
        for (auto* button : dialog->findChildren<QPushButton*>()) seen.buttons << button->text();
        seen.buttons.sort();
        TypeText(field, text);
        QTest::keyClick(field, enter ? Qt::Key_Return : Qt::Key_Escape);
      });
    };
    auto expectOpened = [](const Seen& seen) {
      QCOMPARE(seen.title, u"Поиск по базе данных"_qs);
      QCOMPARE(seen.prompt, u"Введите подстроку для поиска"_qs);
      QCOMPARE(seen.text, u"Вельмин"_qs);
      QCOMPARE(seen.selected, seen.text);
      QVERIFY(seen.focused);
      QCOMPARE(seen.maxLength, 255);
      QCOMPARE(seen.buttons, (QStringList{u"Cancel"_qs, u"OK"_qs}));
    };

    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Seen first;
    auto enter = answer(first, true, u"Бел"_qs);
    QTest::keyClick(form.WorkField, Qt::Key_F7);
    RunQueuedCommands();
    QVERIFY(enter->Seen());
    expectOpened(first);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(table.Current(), (GridCoord{1, 2}));

    table.SetRow(1);
    QApplication::setActiveWindow(&form);  // where the user is when pressing F7 again
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Seen second;
    auto escape = answer(second, false, u"Иван"_qs);
    QTest::keyClick(form.WorkField, Qt::Key_F7);
    RunQueuedCommands();
    QVERIFY(escape->Seen());
    expectOpened(second);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(table.Current(), (GridCoord{1, 1}));
    QVERIFY(boxes.boxes.empty());
  }

  // An open cell editor outlives a search that leaves the current cell
  // where it is (cancelled, or finding that cell): the keys after it go on
  // where the cursor was. A search that moves the current cell closes it.
  // The dialog opens centred on the screen, wide enough for its caption.
  void AnOpenEditorOutlivesASearchThatDoesNotMoveTheCell_data() {
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stays");
    QTest::newRow("cancelled") << false << u"Бел"_qs << true;
    QTest::newRow("finds the current cell") << true << u"Орл"_qs << true;
    QTest::newRow("finds another cell") << true << u"Бел"_qs << false;
  }
  void AnOpenEditorOutlivesASearchThatDoesNotMoveTheCell() {
    QFETCH(bool, enter);
    QFETCH(QString, text);
    QFETCH(bool, stays);
    WorkingDirectory dir;
    dir.Write(kBase);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.move(0, 0);  // aside: the dialog is still centred on the screen
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    RecordTable& table = form.WorkField->Table();
    form.WorkField->setFocus();
    QTest::keyClick(form.WorkField, Qt::Key_F2);
    const QPointer<QLineEdit> editor = form.WorkField->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_End);
    QRect dialogFrame;
    int captionFits = 0;
    AnswerWhenShown<QDialog> answer([&](QDialog* dialog) {
      dialogFrame = dialog->frameGeometry();
      captionFits =
          dialog->width() - QFontMetrics(dialog->font()).horizontalAdvance(dialog->windowTitle());
      auto* field = dialog->findChild<QLineEdit*>();
      if (field) TypeText(field, text);
      QTest::keyClick(field ? static_cast<QWidget*>(field) : dialog,
                      enter ? Qt::Key_Return : Qt::Key_Escape);
    });
    QTest::keyClick(editor, Qt::Key_F7);
    RunQueuedCommands();
    QVERIFY(answer.Seen());
    const QRect screen = form.screen()->availableGeometry();
    // (placed before the window system has framed it: off by half a frame)
    QVERIFY2((dialogFrame.center() - screen.center()).manhattanLength() <= 10,
             qPrintable(QStringLiteral("the dialog at %1,%2 %3x%4 on %5x%6")
                            .arg(dialogFrame.x())
                            .arg(dialogFrame.y())
                            .arg(dialogFrame.width())
                            .arg(dialogFrame.height())
                            .arg(screen.width())
                            .arg(screen.height())));
    QVERIFY(captionFits > 96);
    if (!stays) {
      QTRY_VERIFY(!form.WorkField->viewport()->findChild<QLineEdit*>());
      QCOMPARE(table.Current(), (GridCoord{1, 2}));
      return;
    }
    QVERIFY2(editor && editor->isVisible(), "the editor was closed");
    QApplication::setActiveWindow(&form);
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    QTest::keyClicks(editor, "x");
    QCOMPARE(table.Cell(1, 1), std::string("\xce\xf0\xeb\xee\xe2\xe0x"));  // Орловаx
  }

  // The view stays where the user left it: a search that lands on the
  // current cell moves nothing, and a sort leaves the scroll position.
  void ASearchOnTheCurrentCellAndASortDoNotScroll() {
    WorkingDirectory dir;
    std::string bytes;
    for (int i = 0; i < 500; ++i) bytes += "row" + std::to_string(1000 - i) + "\r\n";
    dir.Write(bytes);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    RecordTable& table = form.WorkField->Table();
    table.SetRow(250);
    QScrollBar* bar = form.WorkField->verticalScrollBar();
    bar->setValue(bar->value() + 3);  // the current cell still in view, away from the edge
    QVERIFY(form.WorkField->viewport()->rect().contains(
        form.WorkField->visualRect(form.WorkField->currentIndex())));
    const int scrolled = bar->value();
    QueryRecorder query;
    query.answer = u"row751"_qs;  // the current cell's text
    Run(form.N17);
    QCOMPARE(table.Current(), (GridCoord{1, 250}));
    QCOMPARE(bar->value(), scrolled);
    Run(form.N22);
    QCOMPARE(table.Current(), (GridCoord{1, 250}));
    QCOMPARE(bar->value(), scrolled);
  }

  void AFarCellIsScrolledIntoView() {
    WorkingDirectory dir;
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += "row" + std::to_string(i) + "\r\n";
    dir.Write(bytes);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QueryRecorder query;
    query.answer = u"row4321"_qs;
    Run(form.N17);
    QCOMPARE(form.WorkField->Table().Current(), (GridCoord{1, 4322}));
    const QRect cell = form.WorkField->visualRect(form.WorkField->currentIndex());
    QVERIFY(form.WorkField->viewport()->rect().contains(cell));
  }
};

TABRIX_GUI_TEST_MAIN(TestSearch)
#include "tst_search.moc"
