// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The system message box: a caption, a text, one OK button and an icon.
#pragma once

#include <QString>
#include <functional>

// The flags of the box, as the messages were written for.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;

enum class BoxOwner {
  None,         // no owner: nothing else is disabled while the box is open
  Application,  // every window of the application is disabled while it is open
};

struct MessageBoxRequest {
  QString text;  // lines joined by CR (13)
  QString caption;
  unsigned flags = MB_OK;
  BoxOwner owner = BoxOwner::None;
};

// Shows the box and returns when it is closed, with IDOK. A CR in the text
// breaks the line.
int MessageBox(const MessageBoxRequest& request);

// Tests answer boxes without showing them: while a hook is set, MessageBox
// calls it instead and returns its answer. Pass an empty function to remove.
void SetMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook);
