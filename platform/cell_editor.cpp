// The grid's cell editor and the delegate that writes through to the table.
#include "platform/cell_editor.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QValidator>
#include <algorithm>
#include <limits>

#include "platform/code_page.h"

namespace {

// Cleans whatever reaches the editor's text by any route (typing, pasting,
// input methods, drag and drop).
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

}  // namespace

CellEditor::CellEditor(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  // A cell holds text of any length; the line editor's own limit would cut
  // a longer cell at the first keystroke.
  setMaxLength(std::numeric_limits<int>::max());
  setValidator(new CellTextValidator(this));
  connect(this, &QLineEdit::selectionChanged, this,
          [this] { wholeSelected_ = !inKey_ && WindowSelected(); });
}

bool CellEditor::WindowSelected() const {
  return hasSelectedText() && selectionStart() == 0 && selectedText().size() == text().size();
}

bool CellEditor::AllSelected() const { return wholeSelected_ && WindowSelected(); }

void CellEditor::Split(const QString& whole, qsizetype from, qsizetype to) {
  before_ = whole.left(from);
  after_ = whole.mid(to);
  setText(whole.mid(from, to - from));  // textChanged, not textEdited: nothing to commit
}

void CellEditor::SetWholeText(const QString& text) {
  // The whole text where it is short, else the window over its end; the
  // cursor at the end either way.
  Split(text, text.size() <= 2 * kWindow ? 0 : text.size() - kWindow, text.size());
}

qsizetype CellEditor::AnchorAt() const {
  if (!hasSelectedText()) return CursorAt();
  const qsizetype start = before_.size() + selectionStart();
  const qsizetype end = before_.size() + selectionEnd();
  return CursorAt() == start ? end : start;
}

void CellEditor::ShowWindow(qsizetype from, qsizetype to) {
  const qsizetype cursor = CursorAt();
  const qsizetype anchor = AnchorAt();
  Split(WholeText(), from, to);
  if (anchor != cursor) {
    setSelection(static_cast<int>(anchor - from), static_cast<int>(cursor - anchor));
  } else {
    setCursorPosition(static_cast<int>(cursor - from));
  }
}

void CellEditor::KeepCursorInside() {
  const qsizetype shown = text().size();
  const qsizetype at = cursorPosition();
  const bool nearStart = !before_.isEmpty() && at < kMargin;
  const bool nearEnd = !after_.isEmpty() && shown - at < kMargin;
  if (!nearStart && !nearEnd && shown <= 2 * kWindow) return;
  const qsizetype whole = before_.size() + shown + after_.size();
  if (whole <= 2 * kWindow) {
    ShowWindow(0, whole);
    return;
  }
  // Around the cursor, the selection's other end included.
  const qsizetype cursor = CursorAt();
  const qsizetype anchor = AnchorAt();
  const qsizetype from = std::max<qsizetype>(0, std::min(cursor, anchor) - kWindow / 2);
  const qsizetype to = std::min(whole, std::max(cursor, anchor) + kWindow / 2);
  ShowWindow(from, to);
}

void CellEditor::PasteIntoWholeText() {
  const QString pasted = CellTextFromInput(QGuiApplication::clipboard()->text());
  if (pasted.isEmpty() || isReadOnly()) return;
  const qsizetype start = hasSelectedText() ? before_.size() + selectionStart() : CursorAt();
  const qsizetype length = hasSelectedText() ? selectedText().size() : 0;
  QString whole = WholeText();
  whole.replace(start, length, pasted);
  const qsizetype cursor = start + pasted.size();
  Split(whole, std::max<qsizetype>(0, cursor - kWindow / 2),
        std::min(whole.size(), cursor + kWindow / 2));
  setCursorPosition(static_cast<int>(cursor - before_.size()));
  emit textEdited(text());  // the cell takes the whole text, as from a typed key
}

void CellEditor::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  if (!typed.isEmpty() && typed.front().unicode() >= 32 && !IsEncodable(typed)) {
    event->accept();  // no byte in the code page: the key is refused
    return;
  }
  const bool windowed = !before_.isEmpty() || !after_.isEmpty();
  // The view selects all of the line editor's text when it opens it: of a
  // window, that stands for all of the cell's text.
  const QScopedValueRollback key(inKey_, true);
  if (windowed && AllSelected()) {
    if (event == QKeySequence::Copy || event == QKeySequence::Cut) {
      QGuiApplication::clipboard()->setText(WholeText());
      if (event == QKeySequence::Cut) {
        before_.clear();
        after_.clear();
        del();
        emit textEdited(text());
      }
      event->accept();
      return;
    }
    const bool replaces = (!typed.isEmpty() && typed.front().unicode() >= 32) ||
                          event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                          event == QKeySequence::Paste;
    if (replaces) {
      before_.clear();
      after_.clear();
      if (event != QKeySequence::Paste) {
        QLineEdit::keyPressEvent(event);
        return;
      }
    }
  }
  if (event == QKeySequence::Paste && (windowed || text().size() > kWindow / 2)) {
    PasteIntoWholeText();
    event->accept();
    return;
  }
  if (windowed) {
    // To an end of the whole text: the window goes there first (with the
    // selection's other end, where the key selects).
    const bool toStart =
        event == QKeySequence::MoveToStartOfLine || event == QKeySequence::MoveToStartOfDocument ||
        event == QKeySequence::SelectStartOfLine || event == QKeySequence::SelectStartOfDocument;
    const bool toEnd =
        event == QKeySequence::MoveToEndOfLine || event == QKeySequence::MoveToEndOfDocument ||
        event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfDocument;
    const bool selecting = event->modifiers() & Qt::ShiftModifier;
    const qsizetype whole = before_.size() + text().size() + after_.size();
    if (toStart || toEnd) {
      if (selecting) {  // the selection's other end stays in the window
        const qsizetype anchor = AnchorAt();
        if (toStart) {
          ShowWindow(0, std::min(whole, std::max(anchor, kWindow)));
        } else {
          ShowWindow(std::max<qsizetype>(0, std::min(anchor, whole - kWindow)), whole);
        }
      } else {
        const qsizetype from = toStart ? 0 : whole - kWindow;
        Split(WholeText(), from, from + kWindow);
      }
      QLineEdit::keyPressEvent(event);  // within the window, now at the text's end
      return;
    }
  }
  KeepCursorInside();
  QLineEdit::keyPressEvent(event);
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
  connect(editor, &QLineEdit::textEdited, this, &CellDelegate::CommitLive);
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
    // A menu takes the keyboard only for a while and gives it back to the
    // control it took it from: the editor stays open for that (its text is
    // in the cell already), so the focus has somewhere to come back to.
    if (reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason) return false;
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
