// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The message box on QMessageBox.
#include "platform/dialogs/message_box.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

#include "platform/dialogs/dialog_frame.h"
#include "platform/dialogs/test_hook.h"
#include "platform/keys/type_ahead.h"

namespace {

auto& Hook() { return TestHook<int(const MessageBoxRequest&)>(); }

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & 0xF0) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

void SetMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook) {
  Hook() = std::move(hook);
}

int MessageBox(const MessageBoxRequest& request) {
  if (Hook()) return Hook()(request);

  QPointer<QMessageBox> box = new TypeAhead::HandingBack<QMessageBox>(
      IconOf(request.flags), request.caption, QString(request.text).replace(QChar(13), QChar(10)),
      QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextFormat(Qt::PlainText);
  FrameAsDialog(box);
  const TypeAhead::Box keys(box);
  if (request.owner == BoxOwner::Application) {
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
  } else {
    // exec() would make the box application modal; an ownerless box leaves
    // the other windows usable, so it gets a loop of its own instead.
    box->setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    loop.exec();
  }
  return IDOK;
}
