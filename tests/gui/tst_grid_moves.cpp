// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The grid's moves against the toolkit's own table view over a model of
// every row, set up as the grid is: seeded random sequences of arrows,
// pages, Home and End (with Shift and Ctrl), wheel turns, clicks (with
// Shift) and scroll bar drags, sent to both, and after every step the
// current cell, the selection and both scroll bars compared. The grid's
// model holds only the rows in view; the plain view shows what a user had
// from a model of every row. A failure prints its seed and a shrunk
// sequence of steps.
//
// Not compared: a drag of the mouse across rows (QtTest sends no moves with
// a button held), and the editor (see tst_grid and tst_cell_editor).
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>
#include <random>
#include <vector>

#include "platform/grid/string_grid.h"
#include "table/header_titles.h"
#include "table/row_commands.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/differential.h"
#include "tests/support/long_tests.h"

namespace {

// The toolkit's table view as the grid sets it up, over every row.
class PlainView : public QTableView {
 public:
  PlainView(int records, QSize size) : model_(records, RecordTable::FieldCount) {
    setModel(&model_);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setCornerButtonEnabled(false);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
      header->setSectionResizeMode(QHeaderView::Fixed);
      header->setMinimumSectionSize(1);
    }
    horizontalHeader()->setFixedHeight(TStringGrid::kRowPixels);
    verticalHeader()->setFixedWidth(TStringGrid::kColWidths[0] + TStringGrid::kGridLineWidth);
    verticalHeader()->setDefaultSectionSize(TStringGrid::kRowPixels);
    for (int col = 1; col < RecordTable::ColCount; ++col) {
      horizontalHeader()->resizeSection(col - 1,
                                        TStringGrid::kColWidths[col] + TStringGrid::kGridLineWidth);
    }
    resize(size);
    setCurrentIndex(model_.index(0, 0));
  }

 private:
  QStandardItemModel model_;
};

enum class Kind { kKey, kWheel, kClick, kBar };

struct Step {
  Kind kind;
  int key = 0;  // a key, or the wheel's eighths of a degree
  Qt::KeyboardModifiers modifiers;
  QPointF where;   // a click's place in the viewport
  double bar = 0;  // a drag's place along the vertical scroll bar, 0 to 1
  QString name;
};

struct Case {
  int records;
  QSize size;
  std::vector<Step> steps;
};

struct State {
  GridCoord current;
  GridRect selection;
  int value, maximum, page, across;
  bool operator==(const State&) const = default;
};

QString Describe(const State& s) {
  return QStringLiteral("current %1,%2 selection %3,%4-%5,%6 bar %7/%8 page %9 across %10")
      .arg(s.current.col)
      .arg(s.current.row)
      .arg(s.selection.left)
      .arg(s.selection.top)
      .arg(s.selection.right)
      .arg(s.selection.bottom)
      .arg(s.value)
      .arg(s.maximum)
      .arg(s.page)
      .arg(s.across);
}

State Of(TStringGrid& grid) {
  const QScrollBar* bar = grid.verticalScrollBar();
  return {grid.Table().Current(), grid.Table().Selection(), bar->value(),
          bar->maximum(),         bar->pageStep(),          grid.horizontalScrollBar()->value()};
}

State Of(PlainView& view) {
  const QModelIndex current = view.currentIndex();
  GridRect rect{current.column() + 1, current.row() + 1, current.column() + 1, current.row() + 1};
  for (const QItemSelectionRange& range : view.selectionModel()->selection()) {
    rect.left = std::min(rect.left, range.left() + 1);
    rect.top = std::min(rect.top, range.top() + 1);
    rect.right = std::max(rect.right, range.right() + 1);
    rect.bottom = std::max(rect.bottom, range.bottom() + 1);
  }
  const QScrollBar* bar = view.verticalScrollBar();
  return {{current.column() + 1, current.row() + 1},
          rect,
          bar->value(),
          bar->maximum(),
          bar->pageStep(),
          view.horizontalScrollBar()->value()};
}

void Send(QAbstractItemView& view, const Step& step) {
  switch (step.kind) {
    case Kind::kKey: QTest::keyClick(&view, static_cast<Qt::Key>(step.key), step.modifiers); break;
    case Kind::kWheel: {
      QWidget* viewport = view.viewport();
      const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
      QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, step.key), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
      break;
    }
    case Kind::kClick:
      QTest::mouseClick(view.viewport(), Qt::LeftButton, step.modifiers, step.where.toPoint());
      break;
    case Kind::kBar: {
      QScrollBar* bar = view.verticalScrollBar();
      bar->setValue(static_cast<int>(step.bar * bar->maximum()));
      break;
    }
  }
}

QString Describe(const Case& c) {
  QStringList names;
  for (const Step& step : c.steps) names << step.name;
  return QStringLiteral("%1 records, %2x%3: %4")
      .arg(c.records)
      .arg(c.size.width())
      .arg(c.size.height())
      .arg(names.join(u", "_qs));
}

// The first step after which the two differ, described; empty where none.
// Neither view shown is a failure: a run that could not start tested
// nothing.
QString Difference(const Case& c) {
  TStringGrid grid;
  grid.resize(c.size);
  WriteHeaderTitles(grid.Table());
  grid.Table().SetRowCount(c.records + 1);
  RenumberRows(grid.Table());
  PlainView plain(c.records, c.size);
  grid.show();
  plain.show();
  if (!QTest::qWaitForWindowExposed(&grid) || !QTest::qWaitForWindowExposed(&plain)) {
    return u"not shown"_qs;
  }
  for (std::size_t i = 0; i <= c.steps.size(); ++i) {
    if (i > 0) {
      Send(grid, c.steps[i - 1]);
      Send(plain, c.steps[i - 1]);
    }
    const State got = Of(grid);
    const State wanted = Of(plain);
    if (!(got == wanted)) {
      return QStringLiteral("after %1 steps: the grid has %2, the plain view %3")
          .arg(i)
          .arg(Describe(got), Describe(wanted));
    }
  }
  return {};
}

QString Click(Qt::KeyboardModifiers modifiers, QPointF where) {
  const QString with = modifiers & Qt::ShiftModifier     ? u"Shift+"_qs
                       : modifiers & Qt::ControlModifier ? u"Ctrl+"_qs
                                                         : QString();
  return QStringLiteral("%1click %2,%3").arg(with).arg(where.x()).arg(where.y());
}

Step Key(int key, Qt::KeyboardModifiers modifiers, const char* name) {
  return {Kind::kKey, key, modifiers, {}, 0, QString::fromLatin1(name)};
}
Step At(QPointF where, Qt::KeyboardModifiers modifiers = {}) {
  return {Kind::kClick, 0, modifiers, where, 0, Click(modifiers, where)};
}
Step Wheel(int notches) {
  return {Kind::kWheel, notches * 120, {}, {}, 0, QStringLiteral("wheel %1").arg(notches)};
}
Step Bar(double at) { return {Kind::kBar, 0, {}, {}, at, QStringLiteral("bar %1").arg(at)}; }

Step RandomStep(std::mt19937& random, const Case& c) {
  static const std::vector<std::pair<int, const char*>> keys = {
      {Qt::Key_Up, "Up"},       {Qt::Key_Down, "Down"},     {Qt::Key_Left, "Left"},
      {Qt::Key_Right, "Right"}, {Qt::Key_PageUp, "PageUp"}, {Qt::Key_PageDown, "PageDown"},
      {Qt::Key_Home, "Home"},   {Qt::Key_End, "End"}};
  auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const int kind = pick(20);
  if (kind < 13) {
    const auto& [key, name] = keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
    Qt::KeyboardModifiers modifiers;
    if (pick(3) == 0) modifiers |= Qt::ShiftModifier;
    if (pick(4) == 0) modifiers |= Qt::ControlModifier;
    QString named = QString::fromLatin1(name);
    if (modifiers & Qt::ControlModifier) named.prepend(u"Ctrl+"_qs);
    if (modifiers & Qt::ShiftModifier) named.prepend(u"Shift+"_qs);
    return {Kind::kKey, key, modifiers, {}, 0, named};
  }
  if (kind < 16) {
    return Wheel(std::vector<int>{-3, -1, 1, 2}[static_cast<std::size_t>(pick(4))]);
  }
  if (kind < 19) {
    // Inside a row that is there, whatever the place of the rows in view.
    const int rows = std::min(
        c.records, (c.size.height() - 2 * TStringGrid::kRowPixels) / TStringGrid::kRowPixels);
    const QPointF where(30 + pick(std::max(1, c.size.width() - 80)),
                        pick(rows) * TStringGrid::kRowPixels + 5 + pick(15));
    const int with = pick(4);
    const Qt::KeyboardModifiers modifiers = with == 0   ? Qt::ShiftModifier
                                            : with == 1 ? Qt::ControlModifier
                                                        : Qt::NoModifier;
    return {Kind::kClick, 0, modifiers, where, 0, Click(modifiers, where)};
  }
  return Bar(pick(101) / 100.0);
}

}  // namespace

class TestGridMoves : public QObject {
  Q_OBJECT

 private slots:
  // Cases the random sequences once found, kept.
  void FoundCasesStayRight() {
    const QSize size(545, 457);
    const std::vector<Case> cases = {
        // the toolkit's view placed its row header by the scroll bar's value
        {300, size, {Key(Qt::Key_PageDown, {}, "PageDown"), At({69, 367})}},
        // Shift and a click extend from the last move's cell
        {16, size, {Key(Qt::Key_Right, {}, "Right"), At({403, 294}, Qt::ShiftModifier)}},
        // a key that moves nothing scrolls nothing
        {18, size, {Wheel(-1), Key(Qt::Key_PageUp, Qt::ControlModifier, "Ctrl+PageUp")}},
        // a click on the one cell of a selection in view ends the selection
        {300,
         QSize(300, 220),
         {Bar(0.72), Key(Qt::Key_PageDown, Qt::ShiftModifier, "Shift+PageDown"), At({40, 12})}},
    };
    for (const Case& c : cases) {
      const QString difference = Difference(c);
      QVERIFY2(difference.isEmpty(), qPrintable(difference + u"; "_qs + Describe(c)));
    }
  }

  void RandomMovesActAsOverEveryRow_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("sequences");
    const int times = LongTests() ? 5 : 1;
    QTest::newRow("one record") << 1 << QSize(545, 457) << 20 * times;
    QTest::newRow("rows that fit") << 16 << QSize(545, 457) << 40 * times;
    QTest::newRow("one row more than fits whole") << 18 << QSize(545, 457) << 60 * times;
    QTest::newRow("many rows") << 300 << QSize(545, 457) << 300 * times;
    QTest::newRow("many rows, both scroll bars") << 300 << QSize(300, 220) << 300 * times;
  }
  void RandomMovesActAsOverEveryRow() {
    QFETCH(int, records);
    QFETCH(QSize, size);
    QFETCH(int, sequences);
    const auto make = [&](std::mt19937& random) {
      Case c{records, size, {}};
      const int length = std::uniform_int_distribution<int>(1, 30)(random);
      for (int i = 0; i < length; ++i) c.steps.push_back(RandomStep(random, c));
      return c;
    };
    const auto verdictOf = [](const Case& c) { return Verdict{Difference(c).toStdString(), {}}; };
    const DifferentialReport report =
        RunDifferential(DifferentialRun{1, sequences, 0}, &Case::steps, make, verdictOf,
                        [](const Case& c) { return Describe(c).toStdString(); });
    QVERIFY2(report.failure.empty(), report.failure.c_str());
    qInfo("%d sequences, %zu steps", sequences, report.steps);
  }
};

TABRIX_GUI_TEST_MAIN(TestGridMoves)
#include "tst_grid_moves.moc"
