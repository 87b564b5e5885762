// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The titles of the header row, as Windows-1251 bytes.
#pragma once

#include <array>
#include <string_view>

class RecordTable;

// "N", "Фамилия", "Имя", "Отчество", "Телефон", "Адрес".
inline constexpr std::array<std::string_view, 6> kHeaderTitles = {
    "N",
    "\xD4\xE0\xEC\xE8\xEB\xE8\xFF",
    "\xC8\xEC\xFF",
    "\xCE\xF2\xF7\xE5\xF1\xF2\xE2\xEE",
    "\xD2\xE5\xEB\xE5\xF4\xEE\xED",
    "\xC0\xE4\xF0\xE5\xF1",
};

// Writes the six titles into row 0, columns 0 to 5.
void WriteHeaderTitles(RecordTable& table);
