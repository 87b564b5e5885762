// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Access letters that two or more items of a menu bar share ("П&оиск" and
// "&О программе" share О). The toolkit would run the next of them at each
// press; here each press highlights the next item with that letter, and
// Enter runs the highlighted one, as desktop menus do. Esc, a click or any
// other key drops the highlight. Letters that only one item has work as
// usual.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QMenuBar;

class SharedMenuLetters : public QObject {
  Q_OBJECT

 public:
  // Watches the key presses of the bar's window; owned by the bar.
  explicit SharedMenuLetters(QMenuBar* bar);

  // The item the last press of a shared letter highlighted, if any.
  QAction* Highlighted() const { return highlighted_; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  QList<QAction*> ItemsFor(const QKeyEvent& key) const;
  void Highlight(QAction* action);

  QMenuBar* bar_;
  QPointer<QAction> highlighted_;
};
