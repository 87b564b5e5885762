// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The one place where cell texts cross between Windows-1251 bytes and the
// toolkit's Unicode strings.
#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

// Every byte maps to one character and back, all 256 of them: 0x98, which
// Windows-1251 leaves undefined, maps to U+0098.
QString ToUnicode(std::string_view bytes);

// True when Windows-1251 has a byte for every character of `text`.
bool IsEncodable(const QString& text);

// The bytes of `text`; a character without a byte becomes "?".
std::string ToCodePage(QStringView text);

// What may enter a cell from the keyboard or the clipboard: a tab or line
// break (LF, CR, or CR LF as one) becomes a space, other control characters
// go, and a character that Windows-1251 cannot hold becomes "?".
QString CellTextFromInput(const QString& text);
