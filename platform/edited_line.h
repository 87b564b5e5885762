// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The text of a line editor with its cursor, selection and undo history,
// kept apart from any display.
//
// The cell editor shows only a window of a long cell (laying out a long
// line costs a keystroke seconds), so the line editor it shows can neither
// hold the whole text's history nor its selection. This class holds them,
// and answers every editing operation as Qt's line editor answers it, down
// to which keys one undo takes back: a typed run of characters is one step,
// a move of the cursor ends a step, a paste or a removed selection is a step
// of its own. Operations that depend on how text is laid out (where a word
// ends) are given their target position by the caller.
#pragma once

#include <QString>
#include <vector>

class EditedLine {
 public:
  // The text, the cursor at its end, no selection, no history.
  void SetText(const QString& text);

  const QString& Text() const { return text_; }
  // Changes with every change of the text.
  quint64 Revision() const { return revision_; }
  qsizetype Cursor() const { return cursor_; }
  bool HasSelectedText() const { return !text_.isEmpty() && selEnd_ > selStart_; }
  // The selection's ends, or -1 where nothing is selected.
  qsizetype SelectionStart() const { return HasSelectedText() ? selStart_ : -1; }
  qsizetype SelectionEnd() const { return HasSelectedText() ? selEnd_ : -1; }
  QString SelectedText() const;
  // The selection's end away from the cursor; the cursor where nothing is
  // selected.
  qsizetype Anchor() const;

  // The cursor to `position`, extending the selection from its anchor when
  // `mark` is set, else clearing it.
  void MoveCursor(qsizetype position, bool mark);
  void SelectAll();
  // `length` characters from `start` selected (a negative length selects
  // backwards, the cursor at the selection's start).
  void SetSelection(qsizetype start, qsizetype length);

  // The selection replaced by `text` (or `text` at the cursor).
  void Insert(const QString& text);
  // A paste: an undo step of its own, also where `text` is empty and only
  // the selection goes.
  void Paste(const QString& text);
  // The selection, or the character before the cursor / after it.
  void Backspace();
  void Delete();

  bool IsUndoAvailable() const { return undoState_ > 0; }
  bool IsRedoAvailable() const { return undoState_ < history_.size(); }
  void Undo();
  void Redo();

 private:
  // In this order: an undo step ends where the kind changes between the
  // first four, and at a separator.
  enum class Kind : quint8 {
    kSeparator,
    kInsert,
    kRemove,
    kDelete,
    kRemoveSelection,
    kDeleteSelection,
    kSetSelection
  };
  // One character a command: 16 bytes (a paste of 10 MB keeps 160 MB of
  // history, as the line editor itself would). Positions are a line
  // editor's, of 32 bits.
  struct Command {
    Kind kind;
    QChar character;
    qint32 position;
    qint32 selStart;
    qint32 selEnd;
  };
  static Command Make(Kind kind, qsizetype position, QChar character, qsizetype selStart,
                      qsizetype selEnd) {
    return {kind, character, static_cast<qint32>(position), static_cast<qint32>(selStart),
            static_cast<qint32>(selEnd)};
  }

  void Separate() { separator_ = true; }
  void AddCommand(const Command& command);
  void Deselect() { selStart_ = selEnd_ = 0; }
  void InsertAtCursor(const QString& text);
  void DeleteOne(bool wasBackspace);
  void RemoveSelectedText();

  QString text_;
  qsizetype cursor_ = 0;
  qsizetype selStart_ = 0;
  qsizetype selEnd_ = 0;
  std::vector<Command> history_;
  std::size_t undoState_ = 0;
  bool separator_ = false;
  quint64 revision_ = 0;
};
