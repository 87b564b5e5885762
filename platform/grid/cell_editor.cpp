// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The grid's cell editor and the delegate that writes through to the table.
#include "platform/grid/cell_editor.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QValidator>
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <span>

#include "platform/text/code_page.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Cleans whatever reaches the shown text by a route other than a key of
// this editor (an input method, a drop, the line editor's own paste).
class CellTextValidator : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& pos) const override {
    const QString clean = CellTextFromInput(input);
    if (clean != input) {
      pos = std::min<int>(pos, static_cast<int>(clean.size()));
      input = clean;
    }
    return Acceptable;
  }
};

// The length of the common beginning and of the common end of `a` and `b`,
// not overlapping.
std::pair<qsizetype, qsizetype> CommonEnds(QStringView a, QStringView b) {
  const qsizetype shorter = std::min(a.size(), b.size());
  qsizetype prefix = 0;
  while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  return {prefix, suffix};
}

bool IsAny(QKeyEvent* event, std::initializer_list<QKeySequence::StandardKey> keys) {
  return std::any_of(keys.begin(), keys.end(), [event](auto key) { return event == key; });
}

}  // namespace

CellEditor::CellEditor(QWidget* parent, qsizetype window, qsizetype margin)
    : QLineEdit(parent), window_(window), margin_(std::min(margin, window / 2)) {
  setFrame(false);
  // A cell holds text of any length; the line editor's own limit would cut
  // a longer cell at the first keystroke.
  setMaxLength(std::numeric_limits<int>::max());
  setValidator(new CellTextValidator(this));
  // Whatever changes the shown text or selection but this editor's own keys
  // (the view's select-all when it opens the editor, the mouse, an input
  // method, a drop) goes into the whole text.
  // The change is taken once the line editor's own handling is over: from
  // the event loop, or before whatever comes first that reads or edits the
  // whole text.
  const auto take = [this] {
    if (showing_ || shownChanged_) return;
    shownChanged_ = true;
    QMetaObject::invokeMethod(this, &CellEditor::TakeShownChange, Qt::QueuedConnection);
  };
  connect(this, &QLineEdit::textChanged, this, take);
  connect(this, &QLineEdit::textEdited, this, [this] { typed_ = true; });
  connect(this, &QLineEdit::selectionChanged, this, take);
  connect(this, &QLineEdit::cursorPositionChanged, this, take);
}

std::pair<qsizetype, qsizetype> CellEditor::FrameWindow(qsizetype size, qsizetype cursor,
                                                        qsizetype anchor,
                                                        std::pair<qsizetype, qsizetype> current,
                                                        qsizetype window, qsizetype margin) {
  if (size <= 2 * window) return {0, size};
  const qsizetype low = std::clamp<qsizetype>(std::min(cursor, anchor), 0, size);
  const qsizetype high = std::clamp<qsizetype>(std::max(cursor, anchor), low, size);
  const auto [from, to] = current;
  const bool fits = from >= 0 && from <= to && to <= size && to - from <= high - low + 2 * window;
  const bool roomBefore = from == 0 || (from <= low && low - from >= margin);
  const bool roomAfter = to == size || (high <= to && to - high >= margin);
  if (fits && roomBefore && roomAfter && from <= low && high <= to) return current;
  return {std::max<qsizetype>(0, low - window / 2), std::min(size, high + window / 2)};
}

void CellEditor::Show(std::pair<qsizetype, qsizetype> current, qsizetype window, qsizetype margin) {
  const QString& whole = line_.Text();
  const auto [from, to] =
      FrameWindow(whole.size(), line_.Cursor(), line_.Anchor(), current, window, margin);
  const QStringView slice = QStringView(whole).mid(from, to - from);
  const QScopedValueRollback guard(showing_, true);
  if (slice != shown_) {
    if (from == from_) {
      // One run replaced: the line editor is told of that run only (a
      // screen reader hears what changed, not the whole text again).
      const auto [prefix, suffix] = CommonEnds(shown_, slice);
      setSelection(static_cast<int>(prefix), static_cast<int>(shown_.size() - prefix - suffix));
      insert(slice.mid(prefix, slice.size() - prefix - suffix).toString());
    } else {
      setText(slice.toString());
    }
    const bool reframed = from != current.first || to != current.second;
    if (reframed && text().size() < shown_.size()) UnscrollPastTheEnd();
    shown_ = text();
  }
  from_ = from;
  const qsizetype cursor = line_.Cursor() - from;
  if (line_.HasSelectedText()) {
    const qsizetype anchor = line_.Anchor() - from;
    setSelection(static_cast<int>(anchor), static_cast<int>(cursor - anchor));
  } else {
    setCursorPosition(static_cast<int>(cursor));
  }
}

void CellEditor::Show(std::pair<qsizetype, qsizetype> current) { Show(current, window_, margin_); }

void CellEditor::UnscrollPastTheEnd() {
  // The line editor scrolls its text only as it paints, and only from where
  // it was scrolled: scrolled past the end of a text cut shorter under it,
  // it keeps showing that end wherever the cursor is. Painted once with the
  // cursor at the end, it is scrolled within the text again, and its next
  // paint brings the cursor into view, wherever Show then puts it.
  if (!isVisible()) return;  // a line editor not yet shown is not yet scrolled
  setCursorPosition(static_cast<int>(text().size()));
  repaint();
}

const QString& CellEditor::WholeText() {
  TakeShownChange();
  return line_.Text();
}

void CellEditor::SetWholeText(const QString& text) {
  shownChanged_ = false;
  line_.SetText(text);
  Show({-1, -1});
}

EditedLine CellEditor::Line() {
  TakeShownChange();
  return line_;
}

void CellEditor::GoOnWith(const EditedLine& line) {
  shownChanged_ = false;
  line_ = line;
  Show({-1, -1});
}

void CellEditor::TakeShownChange() {
  if (!shownChanged_) return;
  shownChanged_ = false;
  const Before before = Mark();
  const QString now = text();
  if (now != shown_) {
    const auto [prefix, suffix] = CommonEnds(shown_, now);
    line_.SetSelection(from_ + prefix, shown_.size() - prefix - suffix);
    line_.Insert(now.mid(prefix, now.size() - prefix - suffix));
    shown_ = now;  // what the line editor shows now, for Show to set right
  } else {
    const qsizetype cursor = from_ + cursorPosition();
    qsizetype anchor = cursor;
    if (hasSelectedText()) {
      anchor = from_ + (cursorPosition() == selectionStart() ? selectionEnd() : selectionStart());
    }
    const bool windowed = shown_.size() < line_.Text().size();
    if (windowed && hasSelectedText() && selectedText().size() == shown_.size()) {
      // All of a window selected stands for all of the text.
      if (line_.SelectedText().size() != line_.Text().size()) line_.SelectAll();
    } else if (cursor != line_.Cursor() || anchor != line_.Anchor()) {
      line_.MoveCursor(anchor, false);
      if (anchor != cursor) line_.MoveCursor(cursor, true);
    }
  }
  Finish(before);
}

void CellEditor::CopySelection() const {
  if (line_.HasSelectedText()) QGuiApplication::clipboard()->setText(line_.SelectedText());
}

qsizetype CellEditor::MoveTarget(const std::function<void()>& move) {
  const qsizetype size = line_.Text().size();
  for (qsizetype margin = margin_;; margin *= 4) {
    Show({from_, from_ + shown_.size()}, std::max(window_, 2 * margin), margin);
    {
      const QScopedValueRollback guard(showing_, true);
      move();
    }
    const qsizetype at = cursorPosition();
    // A move that ends at an edge of the window that is not an end of the
    // text may have been stopped by the edge: again, over a wider window.
    const bool stopped = (at == 0 && from_ > 0) || (at == shown_.size() && from_ + at < size);
    if (!stopped) return from_ + at;
  }
}

// Each edit command with its key and the context menu's action for it.
struct CellEditor::CommandEntry {
  Command command;
  QKeySequence::StandardKey key;
  QLatin1StringView action;  // the object name the line editor's menu gives it
};

std::span<const CellEditor::CommandEntry> CellEditor::Commands() {
  static constexpr std::array kCommands = {
      CommandEntry{Command::kUndo, QKeySequence::Undo, "edit-undo"_L1},
      CommandEntry{Command::kRedo, QKeySequence::Redo, "edit-redo"_L1},
      CommandEntry{Command::kCut, QKeySequence::Cut, "edit-cut"_L1},
      CommandEntry{Command::kCopy, QKeySequence::Copy, "edit-copy"_L1},
      CommandEntry{Command::kPaste, QKeySequence::Paste, "edit-paste"_L1},
      CommandEntry{Command::kDelete, QKeySequence::UnknownKey, "edit-delete"_L1},  // menu only
      CommandEntry{Command::kSelectAll, QKeySequence::SelectAll, "select-all"_L1},
  };
  return kCommands;
}

const CellEditor::CommandEntry* CellEditor::EntryOf(QKeyEvent* event) {
  for (const CommandEntry& entry : Commands()) {
    if (entry.key != QKeySequence::UnknownKey && event == entry.key) return &entry;
  }
  return nullptr;
}

const CellEditor::CommandEntry* CellEditor::EntryOf(const QString& actionName) {
  for (const CommandEntry& entry : Commands()) {
    if (actionName == entry.action) return &entry;
  }
  return nullptr;
}

bool CellEditor::IsEnabled(Command command) const {
  const bool editable = !isReadOnly();
  switch (command) {
    case Command::kUndo: return editable && line_.IsUndoAvailable();
    case Command::kRedo: return editable && line_.IsRedoAvailable();
    case Command::kCut:
    case Command::kDelete: return editable && line_.HasSelectedText();
    case Command::kCopy: return line_.HasSelectedText();
    case Command::kPaste: return editable && !QGuiApplication::clipboard()->text().isEmpty();
    case Command::kSelectAll:
      return !line_.Text().isEmpty() && line_.SelectedText().size() != line_.Text().size();
  }
  return false;
}

void CellEditor::Run(Command command, QClipboard::Mode from) {
  switch (command) {
    case Command::kUndo: line_.Undo(); break;
    case Command::kRedo: line_.Redo(); break;
    case Command::kCut:
      if (line_.HasSelectedText()) {
        CopySelection();
        line_.Delete();
      }
      break;
    case Command::kCopy: CopySelection(); break;
    case Command::kPaste: line_.Paste(QGuiApplication::clipboard()->text(from)); break;
    case Command::kDelete: line_.Paste(QString()); break;
    case Command::kSelectAll: line_.SelectAll(); break;
  }
}

bool CellEditor::AnswerOnWholeText(QKeyEvent* event) {
  if (const CommandEntry* entry = EntryOf(event)) {
    // Shift+Ctrl+Insert pastes the primary selection, as the line editor does.
    const bool primary = entry->command == Command::kPaste &&
                         event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                         event->key() == Qt::Key_Insert;
    Run(entry->command, primary ? QClipboard::Selection : QClipboard::Clipboard);
    return true;
  }
  if (event == QKeySequence::DeleteEndOfLine) {
    line_.SetSelection(line_.Cursor(), line_.Text().size());
    CopySelection();
    line_.Delete();
    return true;
  }
  return AnswerMoveKey(event) || AnswerDeleteKey(event);
}

bool CellEditor::AnswerMoveKey(QKeyEvent* event) {
  using Key = QKeySequence;
  EditedLine& line = line_;
  const auto moveBy = [this, event] { QLineEdit::keyPressEvent(event); };
  if (IsAny(event, {Key::MoveToStartOfLine, Key::MoveToStartOfBlock})) {
    line.MoveCursor(0, false);
  } else if (IsAny(event, {Key::MoveToEndOfLine, Key::MoveToEndOfBlock})) {
    line.MoveCursor(line.Text().size(), false);
  } else if (IsAny(event, {Key::SelectStartOfLine, Key::SelectStartOfBlock})) {
    line.MoveCursor(0, true);
  } else if (IsAny(event, {Key::SelectEndOfLine, Key::SelectEndOfBlock})) {
    line.MoveCursor(line.Text().size(), true);
  } else if (IsAny(event, {Key::MoveToNextChar, Key::MoveToPreviousChar, Key::MoveToNextWord,
                           Key::MoveToPreviousWord})) {
    line.MoveCursor(MoveTarget(moveBy), false);
  } else if (IsAny(event, {Key::SelectNextChar, Key::SelectPreviousChar, Key::SelectNextWord,
                           Key::SelectPreviousWord})) {
    line.MoveCursor(MoveTarget(moveBy), true);
  } else {
    return false;
  }
  return true;
}

bool CellEditor::AnswerDeleteKey(QKeyEvent* event) {
  using Key = QKeySequence;
  EditedLine& line = line_;
  const std::function<void()> wordBack = [this] { cursorWordBackward(true); };
  const std::function<void()> wordOn = [this] { cursorWordForward(true); };
  if (event == Key::Delete) {
    line.Delete();
  } else if (IsAny(event, {Key::DeleteEndOfWord, Key::DeleteStartOfWord})) {
    if (!line.HasSelectedText()) {
      line.MoveCursor(MoveTarget(event == Key::DeleteEndOfWord ? wordOn : wordBack), true);
    }
    if (line.HasSelectedText()) line.Delete();
  } else if (event == Key::DeleteCompleteLine) {
    line.SetSelection(0, line.Text().size());
    CopySelection();
    line.Delete();
  } else if (event->key() == Qt::Key_Backspace) {
    line.Backspace();
  } else {
    return false;
  }
  return true;
}

CellEditor::Before CellEditor::Mark() const {
  return {line_.Revision(), line_.Text().size(), shown_.size()};
}

void CellEditor::Finish(const Before& before) {
  // The window as it stands in the whole text now: where it was, longer or
  // shorter by what the change added or took.
  Show({from_, from_ + before.shown + line_.Text().size() - before.whole});
  if (line_.Revision() != before.revision) emit WholeTextEdited();
}

void CellEditor::FinishKey(const Before& before) {
  Finish(before);
  // As the line editor does after every key it takes: the selection is the
  // X11 primary selection.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection() && line_.HasSelectedText()) {
    clipboard->setText(line_.SelectedText(), QClipboard::Selection);
  }
}

void CellEditor::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  if (!typed.isEmpty() && typed.front().unicode() >= 32 && !IsEncodable(typed)) {
    event->accept();  // no byte in the code page: the key is refused
    return;
  }
  TakeShownChange();
  const Before before = Mark();
  if (isReadOnly() || !AnswerOnWholeText(event)) {
    // Typed text, Enter, Esc and keys a line editor has no use for: the
    // shown line editor answers; text it typed is typed into the whole text.
    Show({from_, from_ + shown_.size()});
    typed_ = false;
    {
      const QScopedValueRollback guard(showing_, true);
      QLineEdit::keyPressEvent(event);
    }
    if (typed_) {  // also a selection replaced by the same text
      line_.Insert(event->text());
      shown_ = text();  // as the whole text's window now is
    } else if (!event->isAccepted()) {
      return;  // the view's, or the window's
    }
  }
  event->accept();
  FinishKey(before);
}

void CellEditor::contextMenuEvent(QContextMenuEvent* event) {
  // The menu's commands act on the whole text, as the keys do.
  TakeShownChange();
  const std::unique_ptr<QMenu> menu(createStandardContextMenu());
  const auto answer = [this](QAction* action, const std::function<void()>& command) {
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, [this, command] {
      const Before before = Mark();
      command();
      FinishKey(before);
    });
  };
  for (QAction* action : menu->actions()) {
    if (const CommandEntry* entry = EntryOf(action->objectName())) {
      action->setEnabled(IsEnabled(entry->command));
      answer(action, [this, command = entry->command] { Run(command); });
    }
  }
  menu->exec(event->globalPos());
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
  auto* editor = new CellEditor(parent);
  // What a screen reader says of the field: its column and its row.
  const QAbstractItemModel* model = index.model();
  editor->setAccessibleName(QStringLiteral("%1, строка %2")
                                .arg(model->headerData(index.column(), Qt::Horizontal).toString(),
                                     model->headerData(index.row(), Qt::Vertical).toString()));
  // Every change of the text goes into the cell at once, through the view's
  // usual commit path.
  connect(editor, &CellEditor::WholeTextEdited, this, &CellDelegate::CommitLive);
  return editor;
}

void CellDelegate::CommitLive() {
  if (auto* editor = qobject_cast<QWidget*>(sender())) emit commitData(editor);
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (editor == committing_) return;  // the cell is taking this editor's own text
  auto* cell = static_cast<CellEditor*>(editor);
  const QString text = index.data(Qt::EditRole).toString();
  if (cell->WholeText() != text) cell->SetWholeText(text);
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
  const QString text = static_cast<CellEditor*>(editor)->WholeText();
  if (index.data(Qt::EditRole).toString() == text) return;
  const QScopedValueRollback committing(committing_, editor);
  model->setData(index, text, Qt::EditRole);
}

bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A menu, a box or a dialog takes the keyboard only for a while and
    // gives it back to the control it took it from: the editor stays open
    // for that (its text is in the cell already), with its cursor and
    // selection, so that a cancelled search changes nothing and the keys
    // after it go on where they were typed.
    if (reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason ||
        reason == Qt::ActiveWindowFocusReason) {
      return false;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      if (auto* line = qobject_cast<QLineEdit*>(object)) {
        // Tab ends the editing (every keystroke is already in the cell) and
        // moves the focus on, as it does from the grid; it never moves
        // between cells.
        auto* view = qobject_cast<QAbstractItemView*>(line->parentWidget()->parentWidget());
        emit commitData(line);
        emit closeEditor(line, QAbstractItemDelegate::NoHint);
        if (view) {
          QKeyEvent tab(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
          QCoreApplication::sendEvent(view, &tab);
        }
        return true;
      }
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}
