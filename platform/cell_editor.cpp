// The grid's cell editor and the delegate that writes through to the table.
#include "cell_editor.h"

#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QValidator>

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
  const QPersistentModelIndex cell(index);
  auto* model = const_cast<QAbstractItemModel*>(index.model());
  connect(editor, &QLineEdit::textEdited, editor, [model, cell](const QString& text) {
    if (cell.isValid()) model->setData(cell, text, Qt::EditRole);
  });
  return editor;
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
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      if (auto* line = qobject_cast<QLineEdit*>(object)) {
        // A typed tab becomes a space; Tab does not move between cells.
        line->insert(QStringLiteral(" "));
        emit line->textEdited(line->text());
        return true;
      }
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}
