// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Shared access letters of a menu bar: highlight in turn, run with Enter.
#include "platform/keys/menu_letters.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>

// Filters the whole application's events but acts only on widgets in the bar's window. A key press
// comes in two steps: its ShortcutOverride is claimed if the key is ours, then its KeyPress moves,
// runs or drops the highlight.
SharedMenuLetters::SharedMenuLetters(QMenuBar* bar) : QObject(bar), bar_(bar) {
  qApp->installEventFilter(this);
}

QList<QAction*> SharedMenuLetters::ItemsFor(const QKeyEvent& key) const {
  QList<QAction*> items;
  // Alt must be the only modifier besides the keypad's: Alt+Shift with a letter matches nothing.
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return items;
  const QKeySequence pressed(QKeyCombination(Qt::AltModifier, Qt::Key(key.key())));
  for (QAction* action : bar_->actions()) {
    // Hidden and disabled items don't count, so a letter they share with just one usable item
    // stays with the toolkit.
    if (action->isVisible() && action->isEnabled() &&
        QKeySequence::mnemonic(action->text()) == pressed) {
      items << action;
    }
  }
  return items;
}

void SharedMenuLetters::Highlight(QAction* action) {
  highlighted_ = action;
  bar_->setActiveAction(action);
}

bool SharedMenuLetters::eventFilter(QObject* object, QEvent* event) {
  const QEvent::Type type = event->type();
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || widget->window() != bar_->window()) return false;
  if (type == QEvent::MouseButtonPress || type == QEvent::WindowDeactivate) {
    if (highlighted_) Highlight(nullptr);
    return false;
  }
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);

  const QList<QAction*> items = ItemsFor(*key);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  const bool ours = items.size() >= 2 || (highlighted_ && (enter || key->key() == Qt::Key_Escape));
  if (type == QEvent::ShortcutOverride) {
    if (!ours) return false;
    event->accept();  // not a shortcut: the key press comes here
    return true;
  }

  if (items.size() >= 2) {
    // -1 when nothing is highlighted or the highlight has another letter, so the step below starts
    // at item 0; with three items, index 2 wraps to 0.
    const qsizetype at = items.indexOf(highlighted_.data());
    Highlight(items[(at + 1) % items.size()]);
    return true;
  }
  if (!highlighted_) return false;
  if (enter) {
    // Copied first, as Highlight(nullptr) empties highlighted_; the highlight is gone before the
    // command's handlers run.
    QAction* action = highlighted_;
    Highlight(nullptr);
    action->trigger();
    return true;
  }
  switch (key->key()) {
    case Qt::Key_Escape: Highlight(nullptr); return true;
    // A modifier pressed alone keeps the highlight, so Alt can be released and pressed again
    // between letters.
    case Qt::Key_Alt:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_AltGr: return false;
    default:
      Highlight(nullptr);  // the key does its usual work
      return false;
  }
}
