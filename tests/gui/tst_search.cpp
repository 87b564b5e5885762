// The search command: the text-entry dialog, the jump to the found cell, and
// the not-found message.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "code_page.h"
#include "gui_test_support.h"
#include "input_query.h"
#include "string_grid.h"
#include "tabrixu.h"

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
    form.N17->trigger();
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
    form.N17->trigger();
    QCOMPARE(table.Current(), (GridCoord{2, 3}));
    form.N17->trigger();  // the same text lands on the same cell
    QCOMPARE(table.Current(), (GridCoord{2, 3}));
    table.Select({2, 1}, {2, 1, 3, 2});
    query.accept = false;
    form.N17->trigger();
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

    // Answers the dialog as soon as it is open: checks it, types, presses a key.
    bool checked = false;
    auto answer = [&](bool enter, const QString& text) {
      checked = false;
      auto* poll = new QTimer(this);
      connect(poll, &QTimer::timeout, this, [&, poll, enter, text] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        auto* field = dialog->findChild<QLineEdit*>();
        QStringList buttons;
        for (auto* button : dialog->findChildren<QPushButton*>()) buttons << button->text();
        buttons.sort();
        checked = field && dialog->windowTitle() == u"Поиск по базе данных"_qs &&
                  dialog->findChild<QLabel*>()->text() == u"Введите подстроку для поиска"_qs &&
                  field->text() == u"Вельмин"_qs && field->selectedText() == field->text() &&
                  field->hasFocus() && field->maxLength() == 255 &&
                  buttons == QStringList{u"Cancel"_qs, u"OK"_qs};
        if (!field) return;
        TypeText(field, text);
        QTest::keyClick(field, enter ? Qt::Key_Return : Qt::Key_Escape);
      });
      poll->start(10);
    };

    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    answer(true, u"Бел"_qs);
    QTest::keyClick(form.WorkField, Qt::Key_F7);
    QVERIFY(checked);
    QCOMPARE(table.Current(), (GridCoord{1, 2}));

    table.SetRow(1);
    QApplication::setActiveWindow(&form);  // where the user is when pressing F7 again
    QVERIFY(QTest::qWaitForWindowActive(&form));
    answer(false, u"Иван"_qs);
    QTest::keyClick(form.WorkField, Qt::Key_F7);
    QVERIFY(checked);
    QCOMPARE(table.Current(), (GridCoord{1, 1}));
    QVERIFY(boxes.boxes.empty());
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
    form.N17->trigger();
    QCOMPARE(table.Current(), (GridCoord{1, 250}));
    QCOMPARE(bar->value(), scrolled);
    form.N22->trigger();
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
    form.N17->trigger();
    QCOMPARE(form.WorkField->Table().Current(), (GridCoord{1, 4322}));
    const QRect cell = form.WorkField->visualRect(form.WorkField->currentIndex());
    QVERIFY(form.WorkField->viewport()->rect().contains(cell));
  }
};

TABRIX_GUI_TEST_MAIN(TestSearch)
#include "tst_search.moc"
