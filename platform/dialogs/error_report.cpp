// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The error report.
#include "platform/dialogs/error_report.h"

#include <QWidget>

#include "platform/dialogs/message_box.h"
#include "platform/text/code_page.h"

QString ErrorReportText(std::string_view message) {
  QString text = ToUnicode(message);
  // Without the cast, a Cyrillic last letter (0xC0 and up) would be negative where char is signed
  // and get no stop. A message ending in "!" (33) stays as it is.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > 46) {
    text += QLatin1Char('.');
  }
  return text;
}

void ShowErrorReport(const std::exception& error, const QString& caption) {
  // While a widget grabs the mouse it gets the mouse events, so the box's button could not be
  // clicked.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  MessageBox({ErrorReportText(error.what()), caption, MB_OK | MB_ICONSTOP, BoxOwner::Application});
}
