// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What assistive technology sees of the string grid: a table of cells,
// each marked editable where the grid edits it, with the current cell as
// the focused one while the grid has the focus.
//
// The children are laid out as the toolkit's own table views lay them out,
// row by row with the header row and the header column first, for every
// record row whether in view or not; the grid's focus and selection events
// name the child so. The corner
// says the view's "cornerText" property.
//
// A cell is a place among the records, not a row of the view: a scroll
// changes no cell, and a screen reader keeps the ones it holds. The table
// changes with the records alone (RecordsChanged), which come and go at the
// end; the view's own changes, which speak of the rows in view, are told on
// as what they are in records: the texts in view read anew.
#pragma once

#include <QAccessibleWidget>
#include <QHash>

#include "table/table_observer.h"

class TStringGrid;

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridAccessible(TStringGrid* view);
  ~GridAccessible() override;
  GridAccessible(const GridAccessible&) = delete;
  GridAccessible& operator=(const GridAccessible&) = delete;

  // The factory the application object installs: it answers for the
  // string grid (by its type, whatever its class is named).
  static QAccessibleInterface* Create(const QString& className, QObject* object);
  // The grid's records changed in number from `before` (the table's shape
  // as it was): the cells that went are forgotten, and a screen reader is
  // told, in records. Does nothing while no assistive technology listens.
  static void RecordsChanged(TStringGrid* grid, TableShape before);

  void* interface_cast(QAccessible::InterfaceType type) override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int columnCount() const override;
  int rowCount() const override;
  int selectedCellCount() const override;
  int selectedColumnCount() const override;
  int selectedRowCount() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QList<int> selectedColumns() const override;
  QList<int> selectedRows() const override;
  bool isColumnSelected(int column) const override;
  bool isRowSelected(int row) const override;
  // The grid's selection is one rectangle around the current cell, chosen
  // with the keyboard or the mouse; it is not changed from outside.
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

 private:
  TStringGrid* View() const;
  // The selection in record rows and field columns from 0.
  GridRect SelectedRecords() const;
  QAccessibleInterface* Cell(int row, int column) const;
  void TellRecords(TableShape before);
  // Every cell, or those of the records from `record` on.
  void ForgetCells(int record = -1);

  // Child index to the registered interface; cells are made when asked for
  // and forgotten when the rows change.
  mutable QHash<int, QAccessible::Id> cells_;
};
