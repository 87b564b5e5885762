// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// In-place editing of a grid cell: every change of the editor's text goes
// into the cell at once, and only text the code page can hold gets in.
#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <functional>
#include <span>
#include <utility>

#include "platform/grid/edited_line.h"

// The editor: refuses a typed character that Windows-1251 has no byte for,
// and cleans pasted text (EditedLine cleans what it takes). It has no
// length limit.
//
// A line editor lays out its whole text at every change, which costs a long
// cell seconds a keystroke. So the text, the cursor, the selection and the
// undo history of the cell live in an EditedLine, and the line editor shows
// a window of that text around the cursor and the selection: a key is
// answered on the whole text, as a line editor given the whole text answers
// it, and the window follows. Only where the answer depends on how the text
// is laid out (where a word ends, where the cursor goes by a character) does
// the shown line editor answer, over a window wide enough for the answer.
// A cell short enough is the window whole.
class CellEditor : public QLineEdit {
  Q_OBJECT

 public:
  // `window` is the window's length after a move, `margin` how near its edge
  // the cursor may come before the window moves.
  explicit CellEditor(QWidget* parent, qsizetype window = kWindow, qsizetype margin = kMargin);

  // The cell's text, all of it, and the cursor and the selection in it.
  const QString& WholeText();
  qsizetype WholeCursor() const { return line_.Cursor(); }
  qsizetype WholeSelectionStart() const { return line_.SelectionStart(); }
  QString WholeSelectedText() const { return line_.SelectedText(); }
  // Shows `text` with the cursor at its end; no undo history.
  void SetWholeText(const QString& text);
  // The editing as it stands (the text, the cursor, the selection, the undo
  // history), for another editor of the same cell to go on with.
  EditedLine Line();
  void GoOnWith(const EditedLine& line);

  static constexpr qsizetype kWindow = 2048;
  static constexpr qsizetype kMargin = 256;

  // The window [from, to) over a text of `size` characters that shows
  // `cursor` and `anchor` with `margin` characters beside them (fewer only
  // at the text's ends): `current` where it does so and is no longer than
  // twice `window` beyond the selection, else one centred on them; the
  // whole text where it is no longer than twice `window`. Always within
  // [0, size].
  static std::pair<qsizetype, qsizetype> FrameWindow(qsizetype size, qsizetype cursor,
                                                     qsizetype anchor,
                                                     std::pair<qsizetype, qsizetype> current,
                                                     qsizetype window, qsizetype margin);

 signals:
  // The whole text was changed by the user.
  void WholeTextEdited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The edit commands, which the keys and the context menu both give.
  enum class Command : quint8 { kUndo, kRedo, kCut, kCopy, kPaste, kDelete, kSelectAll };
  struct CommandEntry;
  static std::span<const CommandEntry> Commands();
  static const CommandEntry* EntryOf(QKeyEvent* event);
  static const CommandEntry* EntryOf(const QString& actionName);
  void Run(Command command, QClipboard::Mode from = QClipboard::Clipboard);
  bool IsEnabled(Command command) const;

  // Answers `event` on the whole text where it edits, selects, moves to an
  // end or goes through the clipboard; false for a key left to the shown
  // line editor.
  bool AnswerOnWholeText(QKeyEvent* event);
  // Its parts beside the commands: the moves; the deletions.
  bool AnswerMoveKey(QKeyEvent* event);
  bool AnswerDeleteKey(QKeyEvent* event);
  // Where a cursor move of the shown line editor (by a character or a word)
  // ends in the whole text, answered over a window that the move does not
  // reach the edge of.
  qsizetype MoveTarget(const std::function<void()>& move);
  void CopySelection() const;
  // Shows the window that FrameWindow gives, `current` the window as it
  // stands in the whole text now; the cursor and the selection as in the
  // whole text.
  void Show(std::pair<qsizetype, qsizetype> current);
  void Show(std::pair<qsizetype, qsizetype> current, qsizetype window, qsizetype margin);
  // After the window was cut shorter: the line editor's scroll brought back
  // within its text.
  void UnscrollPastTheEnd();
  // The shown window moved or edited by something other than a key of this
  // editor (the view's select-all, the mouse, an input method, a drop): the
  // whole text takes the change.
  void TakeShownChange();
  bool shownChanged_ = false;  // a change waits for TakeShownChange
  // What a change is measured against: the text's revision and length and
  // the window's length before it.
  struct Before {
    quint64 revision;
    qsizetype whole;
    qsizetype shown;
  };
  Before Mark() const;
  // After a change: the window follows, and the cell is told of a changed
  // text.
  void Finish(const Before& before);
  // The same after a key or a menu command, and the selection made the
  // primary selection.
  void FinishKey(const Before& before);

  EditedLine line_;
  qsizetype from_ = 0;  // where the window starts in the whole text
  QString shown_;       // the window's text as last shown
  qsizetype window_;
  qsizetype margin_;
  bool typed_ = false;    // the shown line editor took a key as typed text
  bool showing_ = false;  // the shown line editor is being set from the whole text
};

class CellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  // Leaves an editor alone whose text already equals the cell, so that the
  // write-back of every keystroke keeps the cursor and the undo history.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private slots:
  void CommitLive();

 private:
  mutable QWidget* committing_ = nullptr;  // the editor whose text the cell is taking
};
