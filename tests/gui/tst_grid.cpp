// The string grid over the record table: fixed cells, the unfixed header
// row, the link between the view's current cell and the table's, and the
// editor under commands that rewrite its cell.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "platform/cell_editor.h"
#include "platform/code_page.h"
#include "platform/grid_accessible.h"
#include "platform/string_grid.h"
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
    QCOMPARE(grid.currentIndex(), grid.model()->index(18, 1));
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
        const int index = GridAccessible::ChildIndex(row, column, 5);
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
    QCOMPARE(view->child(GridAccessible::ChildIndex(-1, -1, 5))->text(QAccessible::Name), u"N"_qs);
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

  // Добавить and Удалить tell the view what changed and no more: one row in
  // or out (the rows below get their new texts as changed cells), never a
  // reset of the whole model, which would cost the view every row.
  void RowCommandsTellTheViewOnlyWhatChanged() {
    TStringGrid grid;
    grid.resize(545, 457);
    QVERIFY(ShowFilled(grid, 2000));  // s1999 .. s0
    RecordTable& table = grid.Table();
    table.SetRow(5);
    QAbstractItemModel* model = grid.model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    AddRow(table);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model->rowCount(), 2001);
    QCOMPARE(grid.verticalHeader()->count(), 2001);
    QCOMPARE(model->index(4, 0).data().toString(), QString());
    QCOMPARE(model->index(5, 0).data().toString(), u"s1995"_qs);
    QCOMPARE(model->headerData(2000, Qt::Vertical).toString(), u"2001"_qs);
    QCOMPARE(grid.currentIndex().row(), 4);
    DeleteRow(table);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model->rowCount(), 2000);
    QCOMPARE(grid.verticalHeader()->count(), 2000);
    QCOMPARE(model->index(4, 0).data().toString(), u"s1995"_qs);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(layouts.count(), 0);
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
