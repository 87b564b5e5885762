// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The boxes' and dialogs' window flags, size and owner.
#include "platform/dialogs/dialog_frame.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QWidget>

namespace {

// Brings a minimised dialog back at once.
class Unminimised : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) {
      auto* dialog = static_cast<QWidget*>(object);
      if (dialog->isMinimized()) {
        QMetaObject::invokeMethod(
            dialog,
            [dialog] { dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized); },
            Qt::QueuedConnection);
      }
    }
    return false;
  }
};

// The width a title bar needs for `caption` whole: the text in the
// application's font made bold (a window manager's title font is seldom
// wider than a quarter more), its icon and three buttons.
int CaptionWidth(const QString& caption) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  const int text = QFontMetrics(bold).horizontalAdvance(caption);
  return text + text / 4 + 4 * 24;
}

}  // namespace

void FrameAsDialog(QWidget* dialog) {
  if (!dialog->parentWidget()) {
    if (QWidget* owner = QApplication::activeWindow(); owner && owner != dialog) {
      dialog->setParent(owner, dialog->windowFlags());
    }
  }
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
  const int wide = CaptionWidth(dialog->windowTitle());
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
    // A message box lays itself out anew when shown; a spacer as wide as
    // the caption needs is what it keeps.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
      grid->addItem(new QSpacerItem(wide, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                    grid->rowCount(), 0, 1, grid->columnCount());
    }
  } else if (QLayout* layout = dialog->layout()) {
    // A layout of fixed size takes its size hint, not the dialog's minimum:
    // a spacer is what it keeps.
    layout->addItem(new QSpacerItem(std::max(dialog->minimumWidth(), wide), 0, QSizePolicy::Fixed,
                                    QSizePolicy::Minimum));
  }
  if (QLayout* layout = dialog->layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
  dialog->installEventFilter(new Unminimised(dialog));
}
