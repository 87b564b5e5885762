// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The menu's shortcut keys, by key and by place.
#include "platform/keys/menu_shortcuts.h"

#include <string>

namespace {

// The letter on the US layout at the key with X keycode `code` (the evdev
// code plus 8, as X11 and Wayland report it), or 0.
int UsLetterAt(quint32 code) {
  static constexpr char kRows[][11] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr quint32 kFirstCode[] = {24, 38, 52};  // Q, A and Z
  for (std::size_t row = 0; row < 3; ++row) {
    const quint32 at = code - kFirstCode[row];
    if (code >= kFirstCode[row] && at < std::char_traits<char>::length(kRows[row])) {
      return Qt::Key_A + (kRows[row][at] - 'A');
    }
  }
  return 0;
}

}  // namespace

QKeySequence ShortcutOf(const QKeyEvent& key) {
  return QKeySequence(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
}

void MenuShortcuts::SetActions(const QList<QAction*>& actions) {
  actions_ = actions;
  keys_.clear();
  for (const QAction* action : actions) {
    if (!action->shortcut().isEmpty()) keys_ << action->shortcut();
  }
}

bool MenuShortcuts::Claims(const QKeyEvent& key) const {
  return !keys_.isEmpty() && keys_.contains(ShortcutOf(key));
}

QAction* MenuShortcuts::ByPlace(const QKeyEvent& key) const {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return nullptr;
  if ((key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) || key.nativeScanCode() == 0) {
    return nullptr;  // a Latin letter matches as it is
  }
  const int letter = UsLetterAt(key.nativeScanCode());
  if (letter == 0) return nullptr;
  return EnabledActionFor(QKeySequence(QKeyCombination(modifiers, Qt::Key(letter))));
}

QAction* MenuShortcuts::ActionOf(const QKeyEvent& key) const {
  if (QAction* action = ByPlace(key)) return action;
  return EnabledActionFor(ShortcutOf(key));
}

QAction* MenuShortcuts::EnabledActionFor(const QKeySequence& shortcut) const {
  for (QAction* action : actions_) {
    if (action->shortcut() == shortcut && action->isEnabled()) return action;
  }
  return nullptr;
}
