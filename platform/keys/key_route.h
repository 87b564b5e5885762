// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Where keys typed ahead of a box go: the rule, apart from the toolkit.
//
// A command that opens a box runs while the keys typed after it may already
// be on their way. KeyRoute decides everything about them: whether a key
// goes on as ever or is held, where the held keys go and when, which
// deadline to arm, which window to give the keyboard. It is told what
// happens (the inputs below) and answers through its Io: the facts it asks
// of the windows, and what it asks to be done. TypeAhead is the Io on Qt
// and X11; the unit model is one on a model of the window system. Neither
// decides anything of its own.
//
// Inputs:  OnEvent (an event at the application's hook), OnRawKey (a raw
//          key event below the toolkit), Open and Showing (a box about to
//          be shown, and once what the window system had read is handled),
//          Closing (the box about to hide), Close (its loop has ended),
//          FocusChanged, Run (a call it queued), Expired (a deadline).
// Answers: Io::Hand (a held key to a window, one at a time, each handled
//          whole), Io::SendRawKeys (the raw keys held, sent again to a
//          window), Io::GiveKeyboard, Io::Queue (a call from the event
//          loop), Io::Arm (a deadline, by name), Io::ForgetWindows; and an
//          event's Verdict.
//
// The states, each with its own data:
//
//   Idle         nothing held; keys go where the window system sends them.
//   Holding      a box is opening: every key is held until the box has the
//                keyboard, or for at most kWaitForKeyboard.
//   Delivering   a box is open: the held keys go to it one by one, each
//                handled whole, until one closes it or opens another.
//   HandingBack  the boxes have closed: the keys left go to the window the
//                first box opened over.
//
//   Idle, Delivering, HandingBack --Open--> Holding
//   Holding --the box has the keyboard, or kWaitForKeyboard--> Delivering
//                                           (HandingBack where no box is left)
//   Holding, Delivering --Close--> Delivering while a box is left, else
//                                  HandingBack
//   Idle --a key for a box just closed--> HandingBack
//   HandingBack --no key left, none on its way--> Idle
//
// While any key is held, every later one is held behind it, so that keys
// keep their order. On X11 the raw key events are held as well (below the
// toolkit, which drops keys meant for a window a box blocks) and sent again
// to the window they are for; a raw key that comes while those are on their
// way back is held behind them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <variant>
#include <vector>

// `Key` is what a held key keeps, for the Io to hand on.
template <typename Key>
class KeyRoute {
 public:
  using Millis = std::chrono::milliseconds;
  // A box or a window, as the Io names it; 0 is none.
  using WindowId = std::uintptr_t;

  // The longest a box waits for the keyboard before the held keys go to it
  // anyway (a window manager may never give it the keyboard).
  static constexpr Millis kWaitForKeyboard{1000};
  // The longest raw keys sent again are waited for: past it they are not
  // coming back, and the keys held behind them may go.
  static constexpr Millis kWaitForKeysBack{1000};
  // How long held raw keys wait for their window to have the keyboard
  // before they are looked at again.
  static constexpr Millis kRawKeysRetry{1000};

  // The deadlines the route asks for; Expired names the one reached.
  enum class Deadline {
    kKeyboard,      // the box opening has waited kWaitForKeyboard
    kRawKeysRetry,  // the held raw keys are looked at again
  };
  // The calls the route queues; Run names the one due.
  enum class Call {
    kDeliver,        // the held keys go on
    kCheckKeyboard,  // the box opening may have the keyboard now
  };

  // The windows as the route needs them, and what it has done.
  class Io {
   public:
    virtual ~Io() = default;
    // Whether the window is still there, shown, has the keyboard.
    virtual bool Exists(WindowId window) const = 0;
    virtual bool Shown(WindowId window) const = 0;
    virtual bool HasKeyboard(WindowId window) const = 0;
    // Where keys go when the route names no window: the window that has
    // the keyboard, else the program's main window; 0 where none is shown.
    virtual WindowId Fallback() = 0;
    // `key` to `window`, handled whole before this returns (it may open a
    // box, or close one); `shortcutsFirst` where the window's menu
    // shortcuts may take it before its focus widget does.
    virtual void Hand(WindowId window, const Key& key, bool shortcutsFirst) = 0;
    // The raw keys held, sent again, in order, to `window`; how many were
    // sent (0 where they could not be, and are dropped).
    virtual std::size_t SendRawKeys(WindowId window) = 0;
    // The window system's keyboard focus to `window`, now.
    virtual void GiveKeyboard(WindowId window) = 0;
    // Run(call) from the event loop, once the events before it are handled.
    virtual void Queue(Call call) = 0;
    // Expired(deadline) once `after` has passed.
    virtual void Arm(Deadline deadline, Millis after) = 0;
    // No window is named by the route any more.
    virtual void ForgetWindows() = 0;
  };

  struct Idle {};
  struct Holding {
    Millis since;  // when the box began to open
  };
  struct Delivering {};
  struct HandingBack {};
  using State = std::variant<Idle, Holding, Delivering, HandingBack>;

  // An event at the application's hook, as the Io reads it.
  struct Event {
    enum class Kind { kKey, kShortcutOverride, kClick, kOther };
    Kind kind = Kind::kOther;
    bool press = false;             // a key press (not its release)
    WindowId window = 0;            // the top-level window it is for, 0 where none
    bool toPlatformWindow = false;  // sent to the window system's window, not yet a widget
    bool windowShown = true;
    bool windowFocused = true;  // the window system's focus window
    bool mainWindow = false;    // a plain top-level window, no box
    bool modalShown = false;    // a box is shown modal
  };
  enum class Verdict {
    kPass,         // on as ever
    kTaken,        // held, or dropped (an override is answered: no shortcut acts)
    kRunShortcut,  // the window's menu shortcuts may take it first
  };

  const State& CurrentState() const { return state_; }
  bool Holds() const { return std::holds_alternative<Holding>(state_); }
  // Whether a key must wait behind held ones.
  bool KeysWaiting() const { return Holds() || !keys_.empty(); }
  // Whether no key is held, nor any raw key held or on its way, nor a
  // delivery due.
  bool Settled() const { return !KeysWaiting() && RawEmpty() && !deliverDue_; }

  Verdict OnEvent(const Event& event, const Key& key, Io& io) {
    const bool isKey = event.kind == Event::Kind::kKey;
    if (!KeysWaiting()) {
      // A key that the window system still sends to a box just closed (the
      // window manager has not yet given the keyboard back) goes on to the
      // window the box was over.
      if (isKey && event.toPlatformWindow && !event.windowShown) {
        if (std::holds_alternative<Idle>(state_)) state_ = HandingBack{};
        keys_.push_back(key);
        DeliverSoon(io);
        return Verdict::kTaken;
      }
      // A key for a window that the window manager has not made active
      // again yet (keys held across a box, sent back to the window it was
      // over): the toolkit's shortcuts act only in the active window, so
      // the window's shortcuts are offered it here.
      const bool inactiveMain = isKey && event.press && event.toPlatformWindow &&
                                !event.windowFocused && event.mainWindow && !event.modalShown;
      return inactiveMain ? Verdict::kRunShortcut : Verdict::kPass;
    }
    if (event.kind == Event::Kind::kShortcutOverride) return Verdict::kTaken;
    if (isKey) {
      // Behind the keys held before it.
      keys_.push_back(key);
      if (!Holds()) DeliverSoon(io);
      return Verdict::kTaken;
    }
    // A click outside the box opening is dropped (and one whose window
    // is not known).
    const bool stray = Holds() && event.kind == Event::Kind::kClick &&
                       (event.window == 0 || event.window != Target(io));
    return stray ? Verdict::kTaken : Verdict::kPass;
  }

  // `box` is about to be shown; `active` has the keyboard now (the window
  // the keys go back to, where it is the first box).
  void Open(WindowId box, WindowId active, Millis now) {
    if (boxes_.empty() && returnTo_ == 0) returnTo_ = active;
    boxes_.push_back(box);
    state_ = Holding{now};
  }
  // The box is to be shown, what the window system had read before it
  // handled: once shown it may have the keyboard at once; else the window
  // manager's word, or the deadline, ends the wait.
  void Showing(Io& io) {
    io.Queue(Call::kCheckKeyboard);
    io.Arm(Deadline::kKeyboard, kWaitForKeyboard);
  }

  // `box` is about to hide: the keyboard goes to what comes next (the box
  // before it, else the window the first one opened over) before the
  // window manager's own word on it, which comes only after the box is
  // gone (a key typed between would go to no window).
  void Closing(WindowId box, Io& io) {
    if (!io.HasKeyboard(box)) return;
    WindowId next = 0;
    for (const WindowId open : boxes_) {
      if (open == box) break;
      if (io.Shown(open)) next = open;
    }
    if (next == 0 && io.Exists(returnTo_)) next = returnTo_;
    if (next != 0 && next != box && io.Shown(next)) io.GiveKeyboard(next);
  }

  // `box` has closed (its loop has ended): the keys held go on to what
  // comes next.
  void Close(WindowId box, Io& io) {
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end());
    state_ = AfterHolding();
    DeliverSoon(io);
  }

  // The window system's focus window changed.
  void FocusChanged(Millis now, Io& io) {
    CheckKeyboard(now, io);
    if (!RawEmpty()) DeliverSoon(io);
  }

  void Run(Call call, Millis now, Io& io) {
    switch (call) {
      case Call::kDeliver: Deliver(now, io); return;
      case Call::kCheckKeyboard: CheckKeyboard(now, io); return;
    }
  }

  void Expired(Deadline deadline, Millis now, Io& io) {
    switch (deadline) {
      case Deadline::kKeyboard: CheckKeyboard(now, io); return;
      case Deadline::kRawKeysRetry: DeliverSoon(io); return;
    }
  }

  // A raw key event from the window system, `sentAgain` where it is one of
  // those sent again: true where the Io is to hold it, behind the others.
  bool OnRawKey(bool sentAgain, Millis now, Io& io) {
    if (sentAgain && raw_.onTheirWay > 0) {
      // The last of those sent again: the keys behind them may go.
      if (--raw_.onTheirWay == 0) DeliverSoon(io);
      return false;
    }
    if (!KeysWaiting() && RawEmpty()) return false;
    if (raw_.held == 0) raw_.heldSince = now;
    ++raw_.held;
    return true;
  }

  // Where the held keys go: the latest box, else the window the first box
  // opened over, else the Io's fallback; a window gone is forgotten.
  WindowId Target(Io& io) {
    for (WindowId id = Named(); id != 0; id = Named()) {
      if (io.Exists(id)) return id;
      Forget(id);
    }
    return io.Fallback();
  }
  bool IsBox(WindowId window) const {
    return window != 0 && std::find(boxes_.begin(), boxes_.end(), window) != boxes_.end();
  }

  // What to do with the raw keys held, once the keys held above are sent:
  // nothing, send them now to the target (which has the keyboard, or they
  // are overdue), or look again later.
  enum class RawStep { kNone, kSend, kLater };
  RawStep RawKeysStep(bool targetHasKeyboard, Millis now) const {
    if (!keys_.empty() || Holds() || raw_.held == 0) return RawStep::kNone;
    const bool overdue = now - raw_.heldSince >= kWaitForKeyboard;
    const bool back = raw_.onTheirWay == 0 || now - raw_.sentAt >= kWaitForKeysBack;
    return (targetHasKeyboard || overdue) && back ? RawStep::kSend : RawStep::kLater;
  }

 private:
  State AfterHolding() const {
    if (boxes_.empty()) return HandingBack{};
    return Delivering{};
  }
  WindowId Named() const { return boxes_.empty() ? returnTo_ : boxes_.back(); }
  void Forget(WindowId window) {
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), window), boxes_.end());
    if (returnTo_ == window) returnTo_ = 0;
  }
  bool RawEmpty() const { return raw_.held == 0 && raw_.onTheirWay == 0; }

  void DeliverSoon(Io& io) {
    if (deliverDue_) return;
    deliverDue_ = true;
    io.Queue(Call::kDeliver);
  }

  // The box opening holds the keys until it has the keyboard, or the wait
  // is over; a window gone or none there ends the wait at once.
  void CheckKeyboard(Millis now, Io& io) {
    const auto* holding = std::get_if<Holding>(&state_);
    if (holding == nullptr) return;
    const WindowId target = Target(io);
    const bool hasKeyboard = target == 0 || (io.Shown(target) && io.HasKeyboard(target));
    if (!hasKeyboard && now - holding->since < kWaitForKeyboard) return;
    state_ = AfterHolding();
    DeliverSoon(io);
  }

  // One key at a time, each handled whole before the next: a key that
  // closes the box, or opens another, leaves the rest to what comes next.
  void Deliver(Millis now, Io& io) {
    deliverDue_ = false;
    if (Holds()) return;
    const WindowId target = Target(io);
    if (target == 0) {
      keys_.clear();  // no window is there to take them
      return;
    }
    while (!Holds() && !keys_.empty() && io.Shown(target) && Target(io) == target) {
      const Key key = std::move(keys_.front());
      keys_.pop_front();
      io.Hand(target, key, !IsBox(target));
    }
    DeliverRawKeys(now, io);
    if (!keys_.empty() || !boxes_.empty()) return;
    // The keys' way back is over.
    returnTo_ = 0;
    if (std::holds_alternative<HandingBack>(state_) && RawEmpty()) state_ = Idle{};
    io.ForgetWindows();
  }

  // The raw keys came after every key held above. They go to the window
  // that has the keyboard, where the toolkit's own shortcuts match them:
  // to the box or window they are for once it has the keyboard (or once
  // they are overdue).
  void DeliverRawKeys(Millis now, Io& io) {
    const WindowId next = Target(io);
    switch (RawKeysStep(next != 0 && io.HasKeyboard(next), now)) {
      case RawStep::kNone: return;
      case RawStep::kSend:
        if (next != 0) {
          raw_.onTheirWay = static_cast<int>(io.SendRawKeys(next));
          raw_.sentAt = now;
          raw_.held = 0;
          return;
        }
        break;
      case RawStep::kLater: break;
    }
    io.Arm(Deadline::kRawKeysRetry, kRawKeysRetry);
  }

  // The raw keys: how many are held, and how many sent again are not back.
  struct RawKeys {
    std::size_t held = 0;
    int onTheirWay = 0;
    Millis heldSince{0};
    Millis sentAt{0};
  };

  State state_;
  std::vector<WindowId> boxes_;  // open boxes, the latest last
  WindowId returnTo_ = 0;        // the window the first box opened over
  std::deque<Key> keys_;
  RawKeys raw_;
  bool deliverDue_ = false;
};
