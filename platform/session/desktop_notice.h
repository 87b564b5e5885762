// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A short notice where a desktop user looks for one: the freedesktop
// notification service (org.freedesktop.Notifications on the session
// bus), as the notification of the program's desktop entry. Sent without
// waiting for an answer; where there is no session bus or no service,
// nothing is shown, and what the caller writes on standard error is all.
#pragma once

#include <QString>

void ShowDesktopNotice(const QString& summary, const QString& body);
