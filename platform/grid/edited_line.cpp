// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A line editor's text, cursor, selection and undo history.
#include "platform/grid/edited_line.h"

#include <algorithm>
#include <utility>

#include "platform/text/code_page.h"

// Holds a line's text and a history of steps kept as byte strings, and applies edits, undo and
// redo to both. An edit asks StepFor for the step to write into, records the bytes it removes or
// inserts, then changes text_ and the cursor and raises revision_. done_ splits steps_ into done
// and undone steps, and Undo and Redo move it by one. ended_ carries a boundary from a move or a
// paste to the next StepFor, which uses it up.
void EditedLine::SetText(const QString& text) {
  text_ = text;
  ++revision_;
  cursor_ = text_.size();
  Deselect();
  steps_.clear();
  done_ = 0;
}

QString EditedLine::SelectedText() const {
  return HasSelectedText() ? text_.mid(selStart_, selEnd_ - selStart_) : QString();
}

qsizetype EditedLine::Anchor() const {
  if (!HasSelectedText()) return cursor_;
  return cursor_ == selStart_ ? selEnd_ : selStart_;
}

// With `mark`, the selection's end away from the cursor stays put: with 2 to 5 selected and the
// cursor at 5, a move to 1 selects 1 to 2. A move to where the cursor already is leaves the step
// open.
void EditedLine::MoveCursor(qsizetype position, bool mark) {
  if (position != cursor_) ended_ = true;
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
  selStart_ = selEnd_ = cursor_ = 0;
  MoveCursor(text_.size(), true);
}

// A `start` outside the text changes nothing, and a range is cut at the text's ends: start 3 with
// length -5 selects 0 to 3, the cursor at 0.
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

void EditedLine::Restore(const Caret& caret) {
  cursor_ = caret.cursor;
  selStart_ = caret.selStart;
  selEnd_ = caret.selEnd;
}

// Drops the undone steps first, so steps_.back() is the last one done. The reference holds only
// until the next call, which may move the vector's elements.
EditedLine::Step& EditedLine::StepFor(Run run, qsizetype position, const Caret& after) {
  steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
  const bool ended = std::exchange(ended_, false);
  if (done_ > 0) {
    Step& last = steps_.back();
    const bool sameRun = last.run == run || (last.run == Run::kNone && last.tookSelection);
    const auto end = last.position + static_cast<qsizetype>(last.inserted.size());
    // Backspace runs leftwards, so after a removal at 7 the next must be at 6. Typing follows on
    // at the end of what was inserted; Delete, which inserts nothing, at the same position.
    const bool follows = run == Run::kBackspace ? position + 1 == last.position : position == end;
    if (!ended && !last.redone && run != Run::kNone && sameRun && follows) {
      last.run = run;
      return last;
    }
    if (ended && !last.redone) last.redone = after;
  }
  Step& step = steps_.emplace_back();
  step.position = position;
  step.run = run;
  done_ = steps_.size();
  return step;
}

void EditedLine::InsertAtCursor(const QString& text) {
  if (text.isEmpty()) return;
  Step& step = StepFor(Run::kTyping, cursor_, {cursor_ + 1, selStart_, selEnd_});
  step.inserted += ToCodePage(text);
  text_.insert(cursor_, text);
  cursor_ += text.size();
  ++revision_;
}

void EditedLine::RemoveSelectedText() {
  if (!(selStart_ < selEnd_ && selEnd_ <= text_.size())) return;
  // Run::kNone joins no step anyway; the flag makes the step before, unless closed already, keep
  // this caret and selection for its redo.
  ended_ = true;
  Step& step = StepFor(Run::kNone, selStart_, Now());
  step.tookSelection = true;
  step.before = Now();
  step.removed = ToCodePage(QStringView(text_).mid(selStart_, selEnd_ - selStart_));
  text_.remove(selStart_, selEnd_ - selStart_);
  ++revision_;
  if (cursor_ > selStart_) cursor_ -= std::min(cursor_, selEnd_) - selStart_;
  Deselect();
}

void EditedLine::Insert(const QString& text) {
  const QString clean = CellTextFromInput(text);
  RemoveSelectedText();
  InsertAtCursor(clean);
}

void EditedLine::Paste(const QString& text) {
  const QString clean = CellTextFromInput(text);
  if (clean.isEmpty() && !HasSelectedText()) return;
  // Keeps the paste out of a typing run. Where a selection goes too, its removal uses the flag up,
  // so the pasted text joins that step.
  ended_ = true;
  RemoveSelectedText();
  InsertAtCursor(clean);
  ended_ = true;
}

void EditedLine::Backspace() {
  if (HasSelectedText()) {
    RemoveSelectedText();
    return;
  }
  if (cursor_ == 0) return;
  const qsizetype at = cursor_ - 1;
  Step& step = StepFor(Run::kBackspace, at, {at, selStart_, selEnd_});
  // Characters go from right to left, so each is put in front: c, then b, are kept as "bc".
  step.removed.insert(0, ToCodePage(QStringView(text_).mid(at, 1)));
  step.position = at;
  text_.remove(at, 1);
  cursor_ = at;
  ++revision_;
}

void EditedLine::Delete() {
  if (HasSelectedText()) {
    RemoveSelectedText();
    return;
  }
  if (cursor_ >= text_.size()) return;
  Step& step = StepFor(Run::kDelete, cursor_, Now());
  step.removed += ToCodePage(QStringView(text_).mid(cursor_, 1));
  text_.remove(cursor_, 1);
  ++revision_;
}

void EditedLine::Undo() {
  if (!IsUndoAvailable()) return;
  ++revision_;
  const Step& step = steps_[--done_];
  text_.replace(step.position, static_cast<qsizetype>(step.inserted.size()),
                ToUnicode(step.removed));
  Deselect();
  if (step.tookSelection) {
    Restore(step.before);
  } else if (step.run == Run::kBackspace) {
    cursor_ = step.position + static_cast<qsizetype>(step.removed.size());
  } else {
    cursor_ = step.position;
  }
}

void EditedLine::Redo() {
  if (!IsRedoAvailable()) return;
  ++revision_;
  const Step& step = steps_[done_++];
  text_.replace(step.position, static_cast<qsizetype>(step.removed.size()),
                ToUnicode(step.inserted));
  Deselect();
  cursor_ = step.position + static_cast<qsizetype>(step.inserted.size());
  if (step.redone) Restore(*step.redone);
  // The caret kept for a redo is where the next step's first change left
  // it, which may lie past what this step's redo gives back.
  cursor_ = std::min(cursor_, text_.size());
  // A kept selection that no longer fits the text is dropped whole, not trimmed.
  if (selStart_ < 0 || selEnd_ > text_.size()) Deselect();
}

std::size_t EditedLine::HistoryBytes() const {
  std::size_t bytes = steps_.capacity() * sizeof(Step);
  for (const Step& step : steps_) bytes += step.removed.capacity() + step.inserted.capacity();
  return bytes;
}
