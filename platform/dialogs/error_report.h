// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The error report through which every error of a command reaches the user.
#pragma once

#include <QString>
#include <exception>
#include <string_view>

// The error's message (Windows-1251 bytes) as the report shows it: a full
// stop is appended when the last byte is above 46, the code of the full stop.
QString ErrorReportText(std::string_view message);

// Cancels a mouse capture, then shows the message (ErrorReportText) with
// `caption`, an OK button and the stop icon; every window of the
// application is disabled while it is open.
void ShowErrorReport(const std::exception& error, const QString& caption);
