// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The text-entry dialog on QDialog.
#include "platform/dialogs/input_query.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/dialogs/dialog_frame.h"
#include "platform/dialogs/test_hook.h"
#include "platform/keys/type_ahead.h"

namespace {
// Returns a reference to the one stored function, so what SetInputQueryHook assigns here is what
// InputQuery tests and calls.
auto& Hook() { return TestHook<bool(const QString&, const QString&, QString&)>(); }
}  // namespace

void SetInputQueryHook(std::function<bool(const QString&, const QString&, QString&)> hook) {
  Hook() = std::move(hook);
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
  if (Hook()) return Hook()(caption, prompt, value);

  TypeAhead::HandingBack<QDialog> dialog;
  dialog.setObjectName(QStringLiteral("InputQuery"));
  dialog.setWindowTitle(caption);
  dialog.setWindowModality(Qt::ApplicationModal);

  auto* label = new QLabel(prompt, &dialog);
  auto* field = new QLineEdit(&dialog);
  field->setObjectName(QStringLiteral("InputQueryField"));
  // A longer `value` is cut as well: of 300 characters the field shows the first 255, and OK then
  // returns those.
  field->setMaxLength(kInputQueryMaxLength);
  field->setText(value);
  field->selectAll();
  label->setBuddy(field);

  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(label);
  layout->addWidget(field);
  layout->addWidget(buttons);
  dialog.setMinimumWidth(300);
  // Needs the title and layout set above, and may give the dialog the active window as parent,
  // which the choice of screen below reads. It also adds a spacer for the caption, so adjustSize
  // comes after it and before the centring, which needs the final size.
  FrameAsDialog(&dialog);
  dialog.adjustSize();
  // Centred on the screen (of the window it opens over), not on that window.
  QScreen* screen =
      dialog.parentWidget() ? dialog.parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    QRect frame = dialog.frameGeometry();
    // On an available area of 1920 by 1040 at the origin, a 300 by 120 frame gets its top left
    // corner at (810, 460).
    frame.moveCenter(screen->availableGeometry().center());
    dialog.move(frame.topLeft());
  }
  field->setFocus();

  int answer = QDialog::Rejected;
  {
    // Lives only in this block: it is made after the dialog it points to and is gone as soon as
    // exec() returns, before the answer is looked at.
    const TypeAhead::Box keys(&dialog);
    answer = dialog.exec();
  }
  if (answer != QDialog::Accepted) return false;
  value = field->text();
  return true;
}
