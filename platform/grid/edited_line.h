// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The text of a line editor with its cursor, selection and undo history,
// kept apart from any display.
//
// The cell editor shows only a window of a long cell (laying out a long
// line costs a keystroke seconds), so the line editor it shows can neither
// hold the whole text's history nor its selection. This class holds them.
// Operations that depend on how text is laid out (where a word ends) are
// given their target position by the caller.
//
// The history is a list of steps, each one replaced range of the text, and
// one undo takes back one step. What makes a step is what a user of a line
// editor knows:
// - a run of typed characters is one step, and so is a run of Backspace or
//   of Delete; a change from one of these to another begins a new step;
// - a move of the cursor ends the step;
// - removing a selection begins a step, and what is typed or deleted next
//   without a move belongs to it (typing over a selection is one step);
// - a paste is a step of its own.
// An undo leaves the cursor where the step's change began (at the end of
// the text a run of Backspace removed), or gives back the selection the
// step removed. A redo leaves the cursor where the next step's first change
// left it, and otherwise after what the step put in.
//
// Every text here is one the code page holds: SetText is given a cell's
// text, and Insert and Paste clean what they are given (CellTextFromInput),
// so that the history keeps its texts as the code page's bytes, one byte a
// character.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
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

  // The selection replaced by `text`, cleaned (or `text` at the cursor).
  void Insert(const QString& text);
  // A paste: a step of its own, also where `text` is empty and only the
  // selection goes.
  void Paste(const QString& text);
  // The selection, or the character before the cursor / after it.
  void Backspace();
  void Delete();

  bool IsUndoAvailable() const { return done_ > 0; }
  bool IsRedoAvailable() const { return done_ < steps_.size(); }
  void Undo();
  void Redo();

  // What the history keeps, in bytes: its texts and its steps.
  std::size_t HistoryBytes() const;

 private:
  // What a step does after any selection it removed: it takes edits of
  // one of these kinds.
  enum class Run : quint8 { kNone, kTyping, kBackspace, kDelete };
  // The cursor and the selection's ends as they are kept (0 and 0 for none).
  struct Caret {
    qsizetype cursor;
    qsizetype selStart;
    qsizetype selEnd;
  };
  // The text from `position` that was `removed` became `inserted`.
  struct Step {
    qsizetype position = 0;
    std::string removed;  // the code page's bytes
    std::string inserted;
    Run run = Run::kNone;
    bool tookSelection = false;  // began by removing the selection `before`
    Caret before{};
    // Where a redo leaves the cursor and the selection, once a step has
    // begun after this one ended by a move or a paste. This step is closed
    // then: nothing more joins it.
    std::optional<Caret> redone;
  };

  Caret Now() const { return {cursor_, selStart_, selEnd_}; }
  void Restore(const Caret& caret);
  void Deselect() { selStart_ = selEnd_ = 0; }
  // The step that an edit of `run` at `position` joins, or a new one. A
  // closed step, a pending end and an edit that does not follow on from the
  // step's range all begin a new step. `after` is the caret once this
  // edit's first character is done, which the step before keeps for its
  // redo where the new step ends it.
  Step& StepFor(Run run, qsizetype position, const Caret& after);
  void RemoveSelectedText();
  void InsertAtCursor(const QString& text);

  QString text_;
  qsizetype cursor_ = 0;
  qsizetype selStart_ = 0;
  qsizetype selEnd_ = 0;
  std::vector<Step> steps_;
  std::size_t done_ = 0;  // the steps before it are done, the rest undone
  bool ended_ = false;    // the last step ends at the next edit
  quint64 revision_ = 0;
};
