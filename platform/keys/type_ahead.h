// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Keys typed ahead of a box or a dialog.
//
// A command that opens a box runs while the keys typed after it may already
// be read from the window system. Shown modal, the box would have the
// toolkit drop them, as they are meant for the window it blocks; shown
// without an owner, they would act on that window before the box has the
// keyboard. So, before the box is shown, the input read so far is handled
// with every key held back (and every click outside the box dropped, as the
// box would drop it), and keys go on being held until the box has the
// keyboard. Then the held keys go to the box, one by one, until one of them
// closes it; those left go to the box or window that has the keyboard next,
// the main window's menu shortcuts included. So do keys that the window
// system still sends to a box just closed.
//
// Not carried across a box: the menu bar's Alt+letter keys (the toolkit's
// shortcut map is not open to replay); they reach the box they were typed
// into, which has no use for them.
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>

#include "platform/keys/key_route.h"

// A key held, with all it takes to send it again.
struct HeldKey {
  QEvent::Type type;
  int key;
  Qt::KeyboardModifiers modifiers;
  quint32 scanCode;
  quint32 virtualKey;
  quint32 nativeModifiers;
  QString text;
  bool autoRepeat;
  quint16 count;
};

// The adapter of KeyRoute (key_route.h, where the states and their rule
// are) to Qt and X11: it tells the route of every key, box and focus
// change, and carries out what the route answers, deciding nothing of its
// own. A box is opened and closed through a Box scope.
class TypeAhead : public QObject, private KeyRoute<HeldKey>::Io {
 public:
  // The route's state, named for the tests.
  enum class State { kIdle, kHolding, kDelivering, kHandingBack };

  // Holds the keys for `box` from its construction, right before the box is
  // shown (its focus widget set), to its end, once the box's loop has ended.
  class Box {
   public:
    explicit Box(QWidget* box) : box_(box) {
      if (TypeAhead* typeAhead = Instance()) typeAhead->Open(box);
    }
    ~Box() {
      if (TypeAhead* typeAhead = Instance()) typeAhead->Closed(box_);
    }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

   private:
    QWidget* box_;
  };

  // `runShortcut` is offered every key that goes to the main window: it
  // runs the menu command the key stands for and returns true, or returns
  // false for an ordinary key.
  explicit TypeAhead(std::function<bool(const QKeyEvent&)> runShortcut);
  ~TypeAhead() override;

  // The one in use (the application's), or null.
  static TypeAhead* Instance();

  // A box that hands the keyboard back as it closes: Dialog's done() first
  // gives the window system's keyboard focus to the window the box opened
  // over, so that no key typed while the box goes is sent to no window.
  template <class Dialog>
  class HandingBack : public Dialog {
   public:
    using Dialog::Dialog;
    void done(int result) override {
      if (TypeAhead* typeAhead = Instance()) typeAhead->Closing(this);
      Dialog::done(result);
    }
  };

  State CurrentState() const;
  // Whether no key is held or on its way.
  bool Settled() const { return route_.Settled(); }

  // From the application's event hook, for every event: true when it is
  // held or dropped.
  bool Filter(QObject* receiver, QEvent* event);

 private:
  using Route = KeyRoute<HeldKey>;

  // Right before `box` is shown; its focus widget must be set.
  void Open(QWidget* box);
  // Once the box's loop has ended; the keys left go on to the box or
  // window that comes next.
  void Closed(QWidget* box);
  // Right before `box` hides: on X11, the keyboard focus goes to the window
  // that comes next, before the window manager's own word on it, which
  // comes only after the box is gone (a key typed between would be lost).
  void Closing(QWidget* box);
  static HeldKey HeldOf(const QKeyEvent& key);
  // The route's name for a window, and back (null once it is gone).
  Route::WindowId Remember(QWidget* window);
  QWidget* WidgetOf(Route::WindowId id) const;
  static Route::Event EventOf(QObject* receiver, const QEvent& event);

  // The route's Io: the windows as Qt has them, and the route's answers
  // carried out on Qt and X11.
  bool Exists(Route::WindowId window) const override;
  bool Shown(Route::WindowId window) const override;
  bool HasKeyboard(Route::WindowId window) const override;
  Route::WindowId Fallback() override;
  void Hand(Route::WindowId window, const HeldKey& held, bool shortcutsFirst) override;
  std::size_t SendRawKeys(Route::WindowId window) override;
  void GiveKeyboard(Route::WindowId window) override;
  void Queue(Route::Call call) override;
  void Arm(Route::Deadline deadline, std::chrono::milliseconds after) override;
  void ForgetWindows() override;

  class RawKeys;
  std::unique_ptr<RawKeys> rawKeys_;  // on X11
  std::function<bool(const QKeyEvent&)> runShortcut_;
  Route route_;
  std::map<Route::WindowId, QPointer<QWidget>> windows_;  // the route's windows
  const QKeyEvent* sending_ = nullptr;  // a held key on its way, not to be held again
};
