// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The string grid over the record table: fixed cells, the unfixed header
// row, the link between the view's current cell and the table's, and the
// editor under commands that rewrite its cell.
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include "platform/grid/cell_editor.h"
#include "platform/grid/grid_accessible.h"
#include "platform/grid/string_grid.h"
#include "platform/text/code_page.h"
#include "table/header_titles.h"
#include "table/row_commands.h"
#include "table/sort_by_column.h"
#include "tests/gui/gui_test_support.h"

namespace {

void Fill(RecordTable& table, int records) {
  WriteHeaderTitles(table);
  table.SetRowCount(records + 1);
  for (int r = 1; r <= records; ++r) table.SetCell(1, r, "s" + std::to_string(records - r));
  RenumberRows(table);
}

// Shows the grid with `records` records; false when it never showed.
bool ShowFilled(TStringGrid& grid, int records) {
  grid.show();
  const bool shown = QTest::qWaitForWindowExposed(&grid);
  Fill(grid.Table(), records);
  return shown;
}

}  // namespace

class TestGrid : public QObject {
  Q_OBJECT

  // The accessible table's changes as a screen reader's bridge hears them.
  struct Heard {
    QAccessibleTableModelChangeEvent::ModelChangeType type;
    int first;
    int last;
    QString Said() const { return QStringLiteral("%1: %2 to %3").arg(type).arg(first).arg(last); }
  };
  static inline QList<Heard> heard_;
  static void Hear(QAccessibleEvent* event) {
    // The table's; its headers are views of their own.
    if (event->type() != QAccessible::TableModelChanged) return;
    if (qobject_cast<TStringGrid*>(event->object()) == nullptr) return;
    const auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
    heard_ << Heard{change->modelChangeType(), change->firstRow(), change->lastRow()};
  }

 private slots:
  void FixedCellsAreTheHeaders() {
    TStringGrid grid;
    Fill(grid.Table(), 3);
    QCOMPARE(grid.model()->rowCount(), 3);
    QCOMPARE(grid.model()->columnCount(), 5);
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), u"Фамилия"_qs);
    QCOMPARE(grid.model()->headerData(2, Qt::Vertical).toString(), u"3"_qs);
    // Each width and height without the 1-pixel grid line that follows it.
    QCOMPARE(grid.verticalHeader()->width(), 25 + 1);
    const int widths[] = {101, 81, 87, 68, 156};
    for (int c = 0; c < 5; ++c) QCOMPARE(grid.horizontalHeader()->sectionSize(c), widths[c] + 1);
    QCOMPARE(grid.rowHeight(0), 24 + 1);
    QCOMPARE(grid.horizontalHeader()->height(), 24 + 1);
    QCOMPARE(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(!grid.horizontalHeader()->sectionsMovable());
  }

  void UnfixedHeaderRowIsAnOrdinaryRow() {
    TStringGrid grid;
    QVERIFY(ShowFilled(grid, 1));
    RecordTable& table = grid.Table();
    DeleteRow(table);
    QCOMPARE(table.FixedRows(), 0);
    QVERIFY(grid.horizontalHeader()->isHidden());
    QCOMPARE(grid.model()->rowCount(), 1);
    const QModelIndex row0 = grid.model()->index(0, 0);
    QCOMPARE(row0.data().toString(), u"Фамилия"_qs);
    QVERIFY(row0.flags() & Qt::ItemIsEditable);
    QCOMPARE(grid.currentIndex(), row0);
    QCOMPARE(grid.model()->headerData(0, Qt::Vertical).toString(), u"N"_qs);

    AddRow(table);
    QVERIFY(!grid.horizontalHeader()->isHidden());
    QCOMPARE(grid.model()->rowCount(), 1);
    QCOMPARE(grid.currentIndex(), grid.model()->index(0, 0));
  }

  void ViewAndTableShareTheCurrentCellAndSelection() {
    TStringGrid grid;
    QVERIFY(ShowFilled(grid, 10));
    RecordTable& table = grid.Table();
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(table.Current(), (GridCoord{1, 2}));
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(table.Current(), (GridCoord{2, 3}));
    QCOMPARE(table.Selection(), (GridRect{1, 2, 2, 3}));

    table.SetRowCount(20);  // collapses the selection, in the view too
    QCOMPARE(grid.selectionModel()->selectedIndexes(), QModelIndexList{grid.currentIndex()});
    table.SetRow(19);
    QCOMPARE(grid.CellOfIndex(grid.currentIndex()), (GridCoord{2, 19}));
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
  }

  void ACommandThatRewritesTheCellReloadsItsEditor() {
    TStringGrid grid;
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    RecordTable& table = grid.Table();
    Fill(table, 3);  // s2, s1, s0
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), u"s2"_qs);
    SortByColumn(table, 1);
    QCOMPARE(editor->text(), u"s0"_qs);
    AddRow(table);
    QCOMPARE(editor->text(), QString());
  }

  // What a screen reader reads: each child in its place (row by row, the
  // headers first, as the view's own events count them), cells by their
  // text and editable, headers not, the current cell focused.
  void TheAccessibleTableHasEachCellInItsPlace() {
    TStringGrid grid;
    QVERIFY(ShowFilled(grid, 3));  // s2, s1, s0
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&grid);
    QVERIFY(view && view->tableInterface());
    QAccessibleTableInterface* table = view->tableInterface();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(view->childCount(), 4 * 6);
    for (int row = -1; row < 3; ++row) {
      for (int column = -1; column < 5; ++column) {
        const int index = GridCoordinates::ChildIndex(row, column);
        QAccessibleInterface* child = view->child(index);
        QVERIFY(child);
        QCOMPARE(view->indexOfChild(child), index);
        QCOMPARE(child->parent(), view);
        const bool cell = row >= 0 && column >= 0;
        QCOMPARE(child->state().editable, cell);
        QCOMPARE(child->tableCellInterface() != nullptr, cell);
        if (cell) QCOMPARE(table->cellAt(row, column), child);
      }
    }
    QAccessibleInterface* cell = table->cellAt(1, 0);
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(cell->text(QAccessible::Name), u"s1"_qs);
    QCOMPARE(cell->tableCellInterface()->rowIndex(), 1);
    QCOMPARE(cell->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name),
             u"Фамилия"_qs);
    QCOMPARE(cell->tableCellInterface()->rowHeaderCells().value(0)->text(QAccessible::Name),
             u"2"_qs);
    QCOMPARE(view->child(GridCoordinates::ChildIndex(-1, -1))->text(QAccessible::Name), u"N"_qs);
    QCOMPARE(view->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);

    grid.setFocus();
    grid.Table().SetRow(2);
    QCOMPARE(view->focusChild(), cell);
    QVERIFY(cell->state().focused);
    QVERIFY(!table->cellAt(0, 0)->state().focused);

    AddRow(grid.Table());  // the places stay, the texts move down
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), QString());
    QCOMPARE(table->cellAt(2, 0)->text(QAccessible::Name), u"s1"_qs);
    QCOMPARE(table->cellAt(4, 0), nullptr);
  }

  // Добавить and Удалить at a million rows tell the view of the rows in
  // view and no more: the model holds those rows only, no row comes into it
  // or goes, and cells change only where they are shown; at the top, the
  // middle and the end of the list alike.
  void RowCommandsTellTheViewAConstantAmount() {
    TStringGrid grid;
    grid.resize(545, 457);
    const int records = 1'000'000;
    QVERIFY(ShowFilled(grid, records));  // s999999 .. s0
    RecordTable& table = grid.Table();
    QAbstractItemModel* model = grid.model();
    const int inView = model->rowCount();
    QVERIFY2(inView > 0 && inView <= 20, qPrintable(QString::number(inView)));
    for (const int row : {5, records / 2, records - 1}) {
      table.SetRow(row);
      QSignalSpy resets(model, &QAbstractItemModel::modelReset);
      QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
      QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
      QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
      QSignalSpy cells(model, &QAbstractItemModel::dataChanged);
      QSignalSpy headers(model, &QAbstractItemModel::headerDataChanged);
      const QString text = u"s%1"_qs.arg(records - row);
      AddRow(table);
      QCOMPARE(model->rowCount(), inView);
      QCOMPARE(grid.verticalHeader()->count(), inView);
      const QModelIndex current = grid.currentIndex();
      QCOMPARE(grid.CellOfIndex(current), (GridCoord{1, row}));
      QCOMPARE(current.data().toString(), QString());
      QCOMPARE(grid.IndexOfCell({1, row + 1}).data().toString(), text);
      QCOMPARE(model->headerData(current.row(), Qt::Vertical).toString(), QString::number(row));
      DeleteRow(table);
      QCOMPARE(grid.currentIndex().data().toString(), text);
      QCOMPARE(resets.count() + layouts.count() + inserted.count() + removed.count(), 0);
      int told = 0;
      for (const QList<QVariant>& change : std::as_const(cells)) {
        told += change[1].toModelIndex().row() - change[0].toModelIndex().row() + 1;
      }
      for (const QList<QVariant>& change : std::as_const(headers)) {
        if (change[0].value<Qt::Orientation>() == Qt::Vertical) {
          told += change[2].toInt() - change[1].toInt() + 1;
        }
      }
      QVERIFY2(told <= 4 * inView, qPrintable(u"%1 rows told at row %2"_qs.arg(told).arg(row)));
    }
  }

  // A key that edits, typed while the current cell is scrolled out of view,
  // brings that cell into view and edits it, and no other.
  void AScrolledAwayCellIsEditedWhereItIs() {
    TStringGrid grid;
    grid.resize(545, 457);
    QVERIFY(ShowFilled(grid, 300));  // row r holds s(300-r)
    RecordTable& table = grid.Table();
    grid.setFocus();
    table.SetRow(5);
    grid.verticalScrollBar()->setValue(100);
    QVERIFY(!grid.currentIndex().isValid());
    QTest::keyClicks(&grid, u"x"_qs);
    QCOMPARE(grid.CellOfIndex(grid.currentIndex()), (GridCoord{1, 5}));
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
    QCOMPARE(table.Field(5, 1), "x");
    for (const int row : {1, 4, 6, 101, 105}) {
      QCOMPARE(table.Field(row, 1), "s" + std::to_string(300 - row));
    }
  }

  // Add and Delete change the row count, not the current cell: the view
  // stays where the user scrolled it. A move of the current cell still
  // brings it into view, and so does a Delete that pulls it up from the
  // last row.
  void RowCommandsLeaveTheViewWhereItIs() {
    TStringGrid grid;
    grid.resize(545, 457);
    QVERIFY(ShowFilled(grid, 300));
    RecordTable& table = grid.Table();
    QScrollBar* bar = grid.verticalScrollBar();
    // Add, then Delete, with row `row` current and the view at `top`.
    const auto leaveTheView = [&](int row, int top, const char* movedBy) {
      bar->setValue(top);
      for (const auto& [name, command] :
           {std::pair{"Add", &AddRow}, std::pair{"Delete", &DeleteRow}}) {
        command(table);
        QCOMPARE(table.Row(), row);
        QVERIFY2(bar->value() == top,
                 qPrintable(QStringLiteral("%1 after a move by %2 scrolled the view to %3")
                                .arg(QString::fromLatin1(name), QString::fromLatin1(movedBy))
                                .arg(bar->value())));
      }
    };
    table.SetRow(2);
    leaveTheView(2, 40, "a command");  // row 2 out of view
    table.SetRow(3);
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
    // A move by the keys is a move as much as one by a command: the cell
    // the keys left is where the view stays.
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(table.Row(), 5);
    leaveTheView(5, 60, "the keys");
    bar->setValue(0);
    table.SetRow(table.RowCount() - 1);
    bar->setValue(0);
    DeleteRow(table);  // the last row: the current cell moves up, into view
    QVERIFY(grid.currentIndex().isValid());
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
  }

  // An open editor stays on its cell while the rows move under it; scrolled
  // out of view it closes, and comes back as it was (its cursor and undo
  // history) when the cell is back in view or at the next key.
  void AnEditorScrolledAwayComesBackAsItWas() {
    TStringGrid grid;
    grid.resize(545, 457);
    QVERIFY(ShowFilled(grid, 300));
    RecordTable& table = grid.Table();
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    table.SetRow(10);
    QTest::keyClick(&grid, Qt::Key_F2);
    auto editor = [&grid] {
      return qobject_cast<CellEditor*>(grid.indexWidget(grid.currentIndex()));
    };
    auto shownEditors = [&grid] {
      const QList<CellEditor*> all = grid.viewport()->findChildren<CellEditor*>();
      return std::count_if(all.begin(), all.end(),
                           [](const CellEditor* e) { return e->isVisible(); });
    };
    QVERIFY(editor());
    QTest::keyClick(editor(), Qt::Key_End);  // F2 selects all: to the end first
    QTest::keyClicks(editor(), u"yz"_qs);
    QScrollBar* bar = grid.verticalScrollBar();
    bar->setValue(3);  // the cell still in view, three rows higher
    QVERIFY(editor());
    QCOMPARE(grid.CellOfIndex(grid.currentIndex()), (GridCoord{1, 10}));
    QCOMPARE(editor()->geometry().top(), grid.CellRect({1, 10}).top());
    QTest::keyClicks(editor(), u"q"_qs);
    QCOMPARE(table.Field(10, 1), "s290yzq");
    QCOMPARE(table.Field(13, 1), "s287");

    bar->setValue(100);
    QCOMPARE(shownEditors(), 0);
    QCOMPARE(table.Field(10, 1), "s290yzq");
    bar->setValue(2);  // back in view: open again, with its history
    QVERIFY(editor());
    QVERIFY(editor()->Line().IsUndoAvailable());

    bar->setValue(200);
    QVERIFY(QApplication::focusWidget());
    QTest::keyClicks(QApplication::focusWidget(), u"w"_qs);  // typed on, not over the text
    QVERIFY(editor());
    QCOMPARE(table.Field(10, 1), "s290yzqw");
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
    while (editor()->Line().IsUndoAvailable()) QTest::keySequence(editor(), QKeySequence::Undo);
    QCOMPARE(table.Field(10, 1), "s290");
    QTest::keyClick(editor(), Qt::Key_Return);  // closes from the event loop
    QTRY_COMPARE(shownEditors(), 0);
    QCOMPARE(table.Field(10, 1), "s290");
  }

  // What a screen reader reads of a list scrolled down: every row, each
  // cell in its place with its record's text, the rows in view shown.
  void TheAccessibleTableHoldsEveryRowWhereverTheViewIs() {
    TStringGrid grid;
    grid.resize(545, 457);
    QVERIFY(ShowFilled(grid, 300));
    grid.verticalScrollBar()->setValue(100);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&grid);
    QAccessibleTableInterface* table = view->tableInterface();
    QCOMPARE(table->rowCount(), 300);
    QAccessibleInterface* shown = table->cellAt(105, 0);  // row 106
    QCOMPARE(shown->text(QAccessible::Name), u"s194"_qs);
    QCOMPARE(shown->tableCellInterface()->rowHeaderCells().value(0)->text(QAccessible::Name),
             u"106"_qs);
    QVERIFY(!shown->state().invisible);
    const QRect cell = grid.visualRect(grid.IndexOfCell({1, 106}))
                           .translated(grid.viewport()->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(shown->rect(), cell);
    QCOMPARE(view->childAt(cell.center().x(), cell.center().y()), shown);
    QVERIFY(table->cellAt(10, 0)->state().invisible);
    QCOMPARE(table->cellAt(10, 0)->text(QAccessible::Name), u"s289"_qs);

    grid.setFocus();
    grid.Table().Select({1, 106}, {1, 104, 2, 106});
    QCOMPARE(view->focusChild(), shown);
    QVERIFY(shown->state().focused);
    QCOMPARE(table->selectedCellCount(), 6);
    QVERIFY(table->cellAt(103, 1)->state().selected);
    QVERIFY(!table->cellAt(106, 0)->state().selected);
  }

  // A screen reader keeps the cells it holds while the view scrolls: a cell
  // is a place among all the records, and scrolling changes none. Only rows
  // that come or go change the table, and it tells of them in records, at
  // the end where they come and go, as it does of the header row's rule.
  void TheAccessibleTableChangesWithTheRecordsNotWithTheView() {
    TStringGrid grid;
    grid.resize(545, 457);
    QVERIFY(ShowFilled(grid, 300));
    // As when a screen reader listens: the toolkit's views tell of their
    // changes only then.
    QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (bridge == nullptr) QSKIP("this window system has no accessibility to make active");
    bridge->setActive(true);
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&Hear);
    heard_.clear();
    auto restore = qScopeGuard([before, bridge] {
      QAccessible::installUpdateHandler(before);
      bridge->setActive(false);
    });
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(&grid)->tableInterface();
    QAccessibleInterface* held = table->cellAt(150, 0);
    const QAccessible::Id id = QAccessible::uniqueId(held);
    QScrollBar* bar = grid.verticalScrollBar();
    for (const int top : {140, 0, 280, 10}) bar->setValue(top);
    grid.resize(545, 900);  // more rows in view
    QTRY_VERIFY(grid.model()->rowCount() > 30);
    QCOMPARE(QAccessible::accessibleInterface(id), held);
    QCOMPARE(table->cellAt(150, 0), held);
    QCOMPARE(held->text(QAccessible::Name), u"s149"_qs);
    for (const Heard& event : std::as_const(heard_)) {
      QCOMPARE(event.type, QAccessibleTableModelChangeEvent::DataChanged);
      QVERIFY2(event.first >= 0 && event.last < 300, qPrintable(event.Said()));
    }

    heard_.clear();
    AddRow(grid.Table());
    DeleteRow(grid.Table());
    grid.Table().SetRowCount(151);  // record 150 goes
    QCOMPARE(QAccessible::accessibleInterface(id), nullptr);
    QCOMPARE(table->cellAt(150, 0), nullptr);
    const QAccessible::Id last = QAccessible::uniqueId(table->cellAt(149, 0));
    grid.Table().SetFixedRows(0);  // every record a row further
    QCOMPARE(table->rowCount(), 151);
    QCOMPARE(QAccessible::accessibleInterface(last), nullptr);
    const QStringList told{Heard{QAccessibleTableModelChangeEvent::RowsInserted, 300, 300}.Said(),
                           Heard{QAccessibleTableModelChangeEvent::RowsRemoved, 300, 300}.Said(),
                           Heard{QAccessibleTableModelChangeEvent::RowsRemoved, 150, 299}.Said(),
                           Heard{QAccessibleTableModelChangeEvent::ModelReset, 0, 150}.Said()};
    QStringList rows;
    for (const Heard& event : std::as_const(heard_)) {
      if (event.type != QAccessibleTableModelChangeEvent::DataChanged) rows << event.Said();
    }
    QCOMPARE(rows, told);
  }

  // A cell of megabytes is shown, and named to a screen reader, by its
  // beginning; the editor gets every byte of it.
  void ALongCellIsShownByItsBeginning() {
    TStringGrid grid;
    QVERIFY(ShowFilled(grid, 1));
    const std::size_t length = 10'000'000;
    const std::string text = std::string(length, '\xC6') + "end";  // "ЖЖЖ…end"
    grid.Table().SetCell(1, 1, text);
    const QModelIndex cell = grid.model()->index(0, 0);
    const QString shown = ToUnicode(std::string_view(text).substr(0, GridModel::kShownPrefix));
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(cell.data(Qt::EditRole).toString(), ToUnicode(text));
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&grid);
    QVERIFY(view && view->tableInterface());
    QCOMPARE(view->tableInterface()->cellAt(0, 0)->text(QAccessible::Name), shown);
    // Painted by that beginning: the same picture as a cell holding only it.
    TStringGrid prefixOnly;
    QVERIFY(ShowFilled(prefixOnly, 1));
    prefixOnly.Table().SetCell(1, 1, text.substr(0, GridModel::kShownPrefix));
    prefixOnly.move(grid.pos());
    QCOMPARE(grid.grab().toImage(), prefixOnly.grab().toImage());
  }

  // A long cell is edited through a window of it: every key acts where it
  // would on the whole text, at the window's edges and across them, and the
  // cell holds the whole text after each; the window stays short.
  void ALongCellIsEditedWholeThroughAWindow() {
    TStringGrid grid;
    QVERIFY(ShowFilled(grid, 1));
    QString expected;
    for (int i = 0; i < 100'000; ++i) expected += QChar(u'a' + i % 26);
    grid.Table().SetCell(1, 1, ToCodePage(expected));
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = grid.viewport()->findChild<CellEditor*>();
    QVERIFY(editor);
    QCOMPARE(editor->WholeText(), expected);
    const auto cellIs = [&](const QString& text) {
      return grid.Table().Cell(1, 1) == ToCodePage(text) && editor->WholeText() == text &&
             editor->text().size() <= 3 * CellEditor::kWindow;
    };
    QTest::keyClick(editor, Qt::Key_End);  // F2 selects all: to the end first
    QTest::keyClicks(editor, "X");
    expected += u'X';
    QVERIFY(cellIs(expected));
    for (int i = 0; i < 3000; ++i) QTest::keyClick(editor, Qt::Key_Left);  // across the edge
    QTest::keyClick(editor, Qt::Key_Backspace);
    const qsizetype at = expected.size() - 3001;  // the cursor, after the character it removed
    expected.remove(at, 1);
    QTest::keyClicks(editor, "Y");
    expected.insert(at, u'Y');
    QVERIFY(cellIs(expected));
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, "Z");
    expected.remove(0, 1).prepend(u'Z');
    QVERIFY(cellIs(expected));
    for (int i = 0; i < 3000; ++i) QTest::keyClick(editor, Qt::Key_Right);
    QGuiApplication::clipboard()->setText(u"p\tq"_qs);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);  // cleaned as ever
    expected.insert(3001, u"p q"_qs);
    QVERIFY(cellIs(expected));
    const QString typed(5000, u'k');  // typed in one go: all of it, the window cut back
    QTest::keyClicks(editor, typed);
    expected.insert(3004, typed);
    QVERIFY(cellIs(expected));
    QTest::keyClick(editor, Qt::Key_End, Qt::ShiftModifier);  // a selection to the end, replaced
    QTest::keyClicks(editor, "E");
    expected.truncate(3004 + typed.size());
    expected += u'E';
    QVERIFY(cellIs(expected));
    QTest::keyClick(editor, Qt::Key_Home, Qt::ShiftModifier);  // and from there to the start
    QTest::keyClick(editor, Qt::Key_Delete);
    QVERIFY(cellIs(QString()));

    // Opened again on a long text, all of it is selected: a key replaces
    // the whole text, as in a short cell.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!grid.viewport()->findChild<CellEditor*>());  // gone once its deletion has run
    grid.Table().SetCell(1, 1, std::string(100'000, 'w'));
    QTest::keyClick(&grid, Qt::Key_F2);
    editor = grid.viewport()->findChild<CellEditor*>();
    QVERIFY(editor);
    QTest::keyClicks(editor, "R");
    QVERIFY(cellIs(u"R"_qs));
  }

  // A long cell's editor opens at the text's end and goes to its start:
  // what it shows is the start, with the cursor in view, as a plain field
  // of the same width given the whole text shows it, however long the
  // text.
  void ALongCellsEditorShowsThePartAroundItsCursor_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("shorter than a window's worth") << 3000;
    QTest::newRow("windowed") << 5000;
    QTest::newRow("much longer") << 100'000;
  }
  void ALongCellsEditorShowsThePartAroundItsCursor() {
    QFETCH(int, length);
    TStringGrid grid;
    grid.resize(545, 457);
    QVERIFY(ShowFilled(grid, 3));
    QString text;
    for (int i = 0; i < length; ++i) text += QChar(u'a' + i % 26);
    grid.Table().SetCell(5, 3, ToCodePage(text));
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_End, Qt::Key_F2}) {
      QTest::keyClick(&grid, key);
    }
    auto* editor = grid.viewport()->findChild<CellEditor*>();
    QVERIFY(editor);
    QCOMPARE(editor->WholeText(), text);
    // Where each shows its cursor; a line editor scrolls its text as it
    // paints.
    QLineEdit plain(text);
    plain.setFrame(false);
    plain.setFont(editor->font());
    plain.setMaxLength(std::numeric_limits<int>::max());
    plain.resize(editor->size());
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    const auto cursorX = [](QLineEdit* line) {
      line->grab();
      return line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    };
    QVERIFY(editor->rect().contains(cursorX(editor), 1));  // at the end
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(&plain, Qt::Key_Home);
    QCOMPARE(editor->WholeCursor(), 0);
    QCOMPARE(cursorX(editor), cursorX(&plain));
    QTest::keyClicks(editor, "Q");
    QTest::keyClicks(&plain, "Q");
    QCOMPARE(editor->WholeText(), u'Q' + text);
    QCOMPARE(cursorX(editor), cursorX(&plain));
  }

  void PastedTextIsCleaned() {
    TStringGrid grid;
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    Fill(grid.Table(), 1);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QGuiApplication::clipboard()->setText(u"a中\tб"_qs);
    editor->paste();  // the editor's own paste, from the real clipboard
    QCOMPARE(editor->text(), u"a? б"_qs);
    QTRY_COMPARE(grid.Table().Cell(1, 1), ToCodePage(u"a? б"_qs));
    QCOMPARE(editor->text(), u"a? б"_qs);  // the editor shows it once, as taken
  }
};

TABRIX_GUI_TEST_MAIN(TestGrid)
#include "tst_grid.moc"
