// In-place editing of a grid cell: every change of the editor's text goes
// into the cell at once, and only text the code page can hold gets in.
#pragma once

#include <QLineEdit>
#include <QStyledItemDelegate>

// The editor: refuses a typed character that Windows-1251 has no byte for,
// and cleans pasted text (CellTextFromInput). It has no length limit.
class CellEditor : public QLineEdit {
  Q_OBJECT

 public:
  explicit CellEditor(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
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
};
