// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Keys into the grid's cell editor, as the benchmarks of typing send them.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/grid/string_grid.h"

// Shows `grid` and opens the editor of its first field cell, the cursor at
// the start; null when no editor opened.
inline QLineEdit* OpenFirstCell(TStringGrid& grid) {
  grid.show();
  grid.setFocus();
  const QModelIndex cell = grid.model()->index(0, 0);
  grid.setCurrentIndex(cell);
  grid.edit(cell);
  QApplication::processEvents();
  auto* editor = grid.viewport()->findChild<QLineEdit*>();
  if (editor) editor->setCursorPosition(0);
  return editor;
}

// A letter, then at the next call Backspace: the cell keeps its length.
class LetterAndBackspace {
 public:
  explicit LetterAndBackspace(QLineEdit* editor) : editor_(editor) {}
  void Next() {
    QKeyEvent press(QEvent::KeyPress, letter_ ? Qt::Key_K : Qt::Key_Backspace, Qt::NoModifier,
                    letter_ ? QStringLiteral("k") : QString());
    QApplication::sendEvent(editor_, &press);
    QApplication::processEvents();
    letter_ = !letter_;
  }

 private:
  QLineEdit* editor_;
  bool letter_ = true;
};
