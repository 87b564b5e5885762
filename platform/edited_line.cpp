// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A line editor's text, cursor, selection and undo history.
#include "platform/edited_line.h"

#include <algorithm>

// Keeps a line's text, cursor and selection in step with a log of one-character commands. Editing
// methods change text_ and append through AddCommand(); undoState_ counts the commands in force,
// so Undo() walks it down, Redo() walks it up, and commands above it are what can be redone.
// Separate() only raises a flag, which the next AddCommand() turns into a separator command where
// an undo step has to end. Each command's position holds for the text as it stands when that
// command is replayed, so commands must be replayed strictly in order.
void EditedLine::SetText(const QString& text) {
  text_ = text;
  ++revision_;
  cursor_ = text_.size();
  Deselect();
  history_.clear();
  undoState_ = 0;
}

QString EditedLine::SelectedText() const {
  return HasSelectedText() ? text_.mid(selStart_, selEnd_ - selStart_) : QString();
}

qsizetype EditedLine::Anchor() const {
  if (!HasSelectedText()) return cursor_;
  return cursor_ == selStart_ ? selEnd_ : selStart_;
}

// Stretches the selection from its far end. With 2 to 5 selected and the cursor at 5, a marked
// move to 8 gives 2 to 8, and a marked move to 1 gives 1 to 2. The position is not checked here,
// so the caller must keep it within the text.
void EditedLine::MoveCursor(qsizetype position, bool mark) {
  // Only a real move ends the typed run; a move to the same place leaves the undo step open.
  if (position != cursor_) Separate();
  if (mark) {
    qsizetype anchor = cursor_;
    if (selEnd_ > selStart_ && cursor_ == selStart_) {
      anchor = selEnd_;
    } else if (selEnd_ > selStart_ && cursor_ == selEnd_) {
      anchor = selStart_;
    }
    selStart_ = std::min(anchor, position);
    selEnd_ = std::max(anchor, position);
  } else {
    Deselect();
  }
  cursor_ = position;
}

void EditedLine::SelectAll() {
  // The cursor goes to 0 with nothing selected first, so that MoveCursor() takes 0 as the anchor.
  selStart_ = selEnd_ = cursor_ = 0;
  MoveCursor(text_.size(), true);
}

// A start outside the text changes nothing, while a length that runs too far is cut at the text's
// ends. Start 5 with length -2 selects 3 to 5 and puts the cursor at 3.
void EditedLine::SetSelection(qsizetype start, qsizetype length) {
  if (start < 0 || start > text_.size()) return;
  if (length > 0) {
    selStart_ = start;
    selEnd_ = std::min(start + length, text_.size());
    cursor_ = selEnd_;
  } else if (length < 0) {
    selStart_ = std::max<qsizetype>(start + length, 0);
    selEnd_ = start;
    cursor_ = selStart_;
  } else {
    Deselect();
    cursor_ = start;
  }
}

void EditedLine::AddCommand(const Command& command) {
  // A new edit drops whatever could still be redone, since those positions belong to a text that
  // no longer comes about.
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(undoState_), history_.end());
  // No separator is written at the start of the history or straight after another one.
  if (separator_ && undoState_ > 0 && history_.back().kind != Kind::kSeparator) {
    history_.push_back(Make(Kind::kSeparator, cursor_, QChar(), selStart_, selEnd_));
  }
  separator_ = false;
  history_.push_back(command);
  undoState_ = history_.size();
}

void EditedLine::InsertAtCursor(const QString& text) {
  if (text.isEmpty()) return;
  text_.insert(cursor_, text);
  ++revision_;
  for (const QChar character : text) {
    // The command gets the position before the increment, but cursor_ has already moved when
    // AddCommand() runs, so a separator written there stores the cursor after the character.
    AddCommand(Make(Kind::kInsert, cursor_++, character, -1, -1));
  }
}

// Removes the character after the cursor, so Backspace() steps back before calling. The kind
// decides where an undo leaves the cursor: after the restored character for kRemove, before it for
// kDelete.
void EditedLine::DeleteOne(bool wasBackspace) {
  if (cursor_ >= text_.size()) return;
  AddCommand(Make(wasBackspace ? Kind::kRemove : Kind::kDelete, cursor_, text_[cursor_], -1, -1));
  text_.remove(cursor_, 1);
  ++revision_;
}

void EditedLine::RemoveSelectedText() {
  if (!(selStart_ < selEnd_ && selEnd_ <= text_.size())) return;
  Separate();
  // Logged ahead of the characters, so that an undo reaches it last and selects the restored text
  // again.
  AddCommand(Make(Kind::kSetSelection, cursor_, QChar(), selStart_, selEnd_));
  if (selStart_ <= cursor_ && cursor_ < selEnd_) {
    // The cursor at the selection's start: the commands are split so that
    // an undo puts the cursor back there.
    for (qsizetype i = cursor_; i >= selStart_; --i) {
      AddCommand(Make(Kind::kDeleteSelection, i, text_[i], -1, -1));
    }
    for (qsizetype i = selEnd_ - 1; i > cursor_; --i) {
      // The character at the cursor is logged as gone already, so the later ones sit one place
      // lower. With "bcd" of "abcdef" selected and the cursor at 1, the log is b at 1, d at 2, c
      // at 1.
      AddCommand(Make(Kind::kDeleteSelection, i - cursor_ + selStart_ - 1, text_[i], -1, -1));
    }
  } else {
    // Logged from back to front, so that no removal shifts the position of the next.
    for (qsizetype i = selEnd_ - 1; i >= selStart_; --i) {
      AddCommand(Make(Kind::kRemoveSelection, i, text_[i], -1, -1));
    }
  }
  text_.remove(selStart_, selEnd_ - selStart_);
  ++revision_;
  // A cursor at the selection's end lands on its start: with 1 to 4 selected and the cursor at 4,
  // 4 - (4 - 1) = 1.
  if (cursor_ > selStart_) cursor_ -= std::min(cursor_, selEnd_) - selStart_;
  Deselect();
}

// No separator falls between the removal and the new text, so one undo takes back both.
void EditedLine::Insert(const QString& text) {
  RemoveSelectedText();
  InsertAtCursor(text);
}

void EditedLine::Paste(const QString& text) {
  if (text.isEmpty() && !HasSelectedText()) return;
  Separate();
  Insert(text);
  Separate();
}

void EditedLine::Backspace() {
  if (HasSelectedText()) {
    RemoveSelectedText();
  } else if (cursor_ > 0) {
    --cursor_;
    // The cursor has already stepped back, so it stands on the low half when a pair precedes it.
    if (cursor_ > 0 && text_[cursor_].isLowSurrogate() && text_[cursor_ - 1].isHighSurrogate()) {
      DeleteOne(true);  // both halves of the pair
      --cursor_;
    }
    DeleteOne(true);
  }
}

void EditedLine::Delete() {
  if (HasSelectedText()) {
    RemoveSelectedText();
    return;
  }
  // Looked up before the first deletion, after which the high half is gone and the pair could not
  // be recognised.
  const bool pair = cursor_ + 1 < text_.size() && text_[cursor_].isHighSurrogate() &&
                    text_[cursor_ + 1].isLowSurrogate();
  DeleteOne(false);
  if (pair) DeleteOne(false);
}

void EditedLine::Undo() {
  if (!IsUndoAvailable()) return;
  ++revision_;
  Deselect();
  while (undoState_ > 0) {
    const Command& command = history_[--undoState_];
    switch (command.kind) {
      case Kind::kInsert:
        text_.remove(command.position, 1);
        cursor_ = command.position;
        break;
      case Kind::kSetSelection:
        selStart_ = command.selStart;
        selEnd_ = command.selEnd;
        cursor_ = command.position;
        break;
      case Kind::kRemove:
      case Kind::kRemoveSelection:
        text_.insert(command.position, command.character);
        cursor_ = command.position + 1;
        break;
      case Kind::kDelete:
      case Kind::kDeleteSelection:
        text_.insert(command.position, command.character);
        cursor_ = command.position;
        break;
      // Skips the test below, so a separator left on top by the previous undo does not end this
      // one at once.
      case Kind::kSeparator: continue;
    }
    if (undoState_ > 0) {
      const Kind next = history_[undoState_ - 1].kind;
      // Commands of a selection's removal, and text typed over it, run on as one step until a
      // separator. After typing "ab", moving away and back and typing "c", the first undo takes
      // "c" and the second takes "ab".
      if (next != command.kind && next < Kind::kRemoveSelection &&
          (command.kind < Kind::kRemoveSelection || next == Kind::kSeparator)) {
        break;
      }
    }
  }
}

void EditedLine::Redo() {
  if (!IsRedoAvailable()) return;
  ++revision_;
  Deselect();
  while (undoState_ < history_.size()) {
    const Command& command = history_[undoState_++];
    switch (command.kind) {
      case Kind::kInsert:
        text_.insert(command.position, command.character);
        cursor_ = command.position + 1;
        break;
      case Kind::kSetSelection:
      case Kind::kSeparator:
        selStart_ = command.selStart;
        selEnd_ = command.selEnd;
        cursor_ = command.position;
        break;
      case Kind::kRemove:
      case Kind::kDelete:
      case Kind::kRemoveSelection:
      case Kind::kDeleteSelection:
        text_.remove(command.position, 1);
        // Deletions store -1 for both ends, which the check after the loop turns into an empty
        // selection.
        selStart_ = command.selStart;
        selEnd_ = command.selEnd;
        cursor_ = command.position;
        break;
    }
    if (undoState_ < history_.size()) {
      const Kind next = history_[undoState_].kind;
      // A separator is replayed with the step before it, so the loop stops just past it and the
      // next redo starts on a real edit.
      if (next != command.kind && command.kind < Kind::kRemoveSelection &&
          next != Kind::kSeparator &&
          (next < Kind::kRemoveSelection || command.kind == Kind::kSeparator)) {
        break;
      }
    }
  }
  // A separator keeps the cursor as it was after the first character of
  // the run it begins, which may now be past the text's end; and a redone
  // deletion of a selection leaves none.
  cursor_ = std::min(cursor_, text_.size());
  if (selStart_ < 0 || selEnd_ > text_.size()) Deselect();
}
