// In-place editing of a grid cell: every change of the editor's text goes
// into the cell at once, and only text the code page can hold gets in.
#pragma once

#include <QLineEdit>
#include <QStyledItemDelegate>

// The editor: refuses a typed character that Windows-1251 has no byte for,
// and cleans pasted text (CellTextFromInput). It has no length limit.
//
// A line editor lays out its whole text at every change, which costs a long
// cell seconds a keystroke. So the line editor holds a window of the cell's
// text around the cursor, at most a few thousand characters, and the editor
// keeps the text before and after it: a key near the window's edge moves the
// window first, Home and End move it to the text's ends, and a paste goes
// into the whole text. A cell short enough is the window whole.
class CellEditor : public QLineEdit {
  Q_OBJECT

 public:
  explicit CellEditor(QWidget* parent);

  // The cell's text, all of it.
  QString WholeText() const { return before_ + text() + after_; }
  // Shows `text` with the cursor at its end.
  void SetWholeText(const QString& text);

  // The window's length after a move, and how near its edge the cursor
  // may come before the window moves.
  static constexpr qsizetype kWindow = 2048;
  static constexpr qsizetype kMargin = 256;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Makes characters [from, to) of `whole` the window and the rest the text
  // before and after it; the cursor at the window's end.
  void Split(const QString& whole, qsizetype from, qsizetype to);
  // Makes characters [from, to) of the whole text the window, the cursor
  // and the selection where they were in the whole text.
  void ShowWindow(qsizetype from, qsizetype to);
  // Moves the window (or cuts one grown by typing) so that the cursor is
  // far from its edges.
  void KeepCursorInside();
  // The cursor and the selection's other end, in the whole text.
  qsizetype CursorAt() const { return before_.size() + cursorPosition(); }
  qsizetype AnchorAt() const;
  void PasteIntoWholeText();

  // Whether all of the window is selected and stands for all of the text:
  // selected otherwise than by a key (the view's select-all when it opens
  // the editor, the context menu's), not by a key that selects to the
  // window's ends.
  bool AllSelected() const;
  bool WindowSelected() const;  // all of the window, whatever selected it

  QString before_;  // the text before the window and after it
  QString after_;
  bool wholeSelected_ = false;
  bool inKey_ = false;  // a key is being handled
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
