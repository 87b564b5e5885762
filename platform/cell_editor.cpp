// The grid's cell editor and the delegate that writes through to the table.
#include "cell_editor.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QValidator>
#include <limits>

#include "code_page.h"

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
}

void CellEditor::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  if (!typed.isEmpty() && typed.front().unicode() >= 32 && !IsEncodable(typed)) {
    event->accept();  // no byte in the code page: the key is refused
    return;
  }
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
  auto* line = static_cast<QLineEdit*>(editor);
  const QString text = index.data(Qt::EditRole).toString();
  if (line->text() != text) line->setText(text);
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
  const QString text = static_cast<QLineEdit*>(editor)->text();
  if (index.data(Qt::EditRole).toString() != text) model->setData(index, text, Qt::EditRole);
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
