// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The modal text-entry dialog: a caption, a prompt above a one-line field,
// OK and Cancel.
#pragma once

#include <QString>
#include <functional>

// Opens the dialog centred on the screen with `value` in the field, wholly
// selected and focused; the field takes at most 255 characters. OK (the
// default button, Enter) returns true and puts the field's text into
// `value`; Cancel, Esc or closing the window return false and leave `value`
// alone. The application's windows take no input while it is open.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);

// Tests answer the dialog without showing it: the hook gets caption, prompt
// and value, and returns like InputQuery. Pass an empty function to remove.
void SetInputQueryHook(std::function<bool(const QString&, const QString&, QString&)> hook);

inline constexpr int kInputQueryMaxLength = 255;
