// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The menu's claim on its shortcut keys: which command a key press is, by
// the key, or by its place on the US layout where the active layout has no
// Latin letter on it (Ctrl+Ф is Ctrl+A).
#pragma once

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>

// The shortcut a key press makes: its key with its modifiers, the keypad's
// left out (Ctrl with the keypad's Delete is Ctrl+Del).
QKeySequence ShortcutOf(const QKeyEvent& key);

class MenuShortcuts {
 public:
  void SetActions(const QList<QAction*>& actions);

  // True when `key` is one of the menu's shortcuts, enabled or not: a
  // focused control is to leave it to the menu.
  bool Claims(const QKeyEvent& key) const;

  // The enabled command whose shortcut `key` is by its place only (a
  // non-Latin letter with Ctrl, Alt or Meta), or null.
  QAction* ByPlace(const QKeyEvent& key) const;

  // The enabled command whose shortcut `key` is, by its place or by its
  // key, or null.
  QAction* ActionOf(const QKeyEvent& key) const;

 private:
  QAction* EnabledActionFor(const QKeySequence& shortcut) const;

  QList<QAction*> actions_;
  QList<QKeySequence> keys_;
};
