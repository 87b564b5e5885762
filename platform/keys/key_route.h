// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Where keys typed ahead of a box go: the rule, apart from the toolkit.
//
// A command that opens a box runs while the keys typed after it may already
// be on their way. KeyRoute decides, from what it is told (a key came, a box
// opened, has the keyboard, closed; the time), whether a key goes on as ever
// or is held, and where the held keys go and when. TypeAhead is its adapter
// to Qt and X11: it tells KeyRoute what happens and does what it answers.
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
#include <optional>
#include <variant>
#include <vector>

// `Key` is what a held key keeps, for the adapter to send again.
template <typename Key>
class KeyRoute {
 public:
  using Millis = std::chrono::milliseconds;
  // A box or a window, as the adapter names it; 0 is none.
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

  struct Idle {};
  struct Holding {
    Millis since;  // when the box began to open
  };
  struct Delivering {};
  struct HandingBack {};
  using State = std::variant<Idle, Holding, Delivering, HandingBack>;

  // What becomes of a key at the application's hook.
  enum class Route {
    kPass,     // on as ever
    kHold,     // held: the box is still opening
    kDeliver,  // held, behind the keys before it: a delivery is due
  };

  const State& CurrentState() const { return state_; }
  bool Holds() const { return std::holds_alternative<Holding>(state_); }
  // Whether a key must wait behind held ones.
  bool KeysWaiting() const { return Holds() || !keys_.empty(); }
  // Whether no key is held, nor any raw key held or on its way.
  bool Settled() const { return !KeysWaiting() && RawEmpty(); }

  // `box` is about to be shown; `active` has the keyboard now (the window
  // the keys go back to, where it is the first box).
  void Open(WindowId box, WindowId active, Millis now) {
    if (boxes_.empty() && returnTo_ == 0) returnTo_ = active;
    boxes_.push_back(box);
    state_ = Holding{now};
  }

  // `box` has closed (its loop has ended): the keys held go on to what
  // comes next, so a delivery is due.
  void Close(WindowId box) {
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end());
    state_ = AfterHolding();
  }

  // What the box opening may now have: the keyboard (`hasKeyboard`), or
  // the time. True where the holding ends and a delivery is due.
  bool Ready(bool hasKeyboard, Millis now) {
    const auto* holding = std::get_if<Holding>(&state_);
    if (holding == nullptr) return false;
    if (!hasKeyboard && now - holding->since < kWaitForKeyboard) return false;
    state_ = AfterHolding();
    return true;
  }

  // A key at the application's hook; `toHiddenWindow` where the window
  // system sends it to a window no longer shown (a box just closed, before
  // the window manager has given the keyboard back).
  Route OnKey(const Key& key, bool toHiddenWindow) {
    if (!KeysWaiting()) {
      if (!toHiddenWindow) return Route::kPass;
      if (std::holds_alternative<Idle>(state_)) state_ = HandingBack{};
      keys_.push_back(key);
      return Route::kDeliver;
    }
    keys_.push_back(key);
    return Holds() ? Route::kHold : Route::kDeliver;
  }

  // Where the held keys go: the latest box, else the window the first box
  // opened over; 0 where neither is there (the adapter then picks the
  // window that has the keyboard).
  WindowId Target() const {
    if (!boxes_.empty()) return boxes_.back();
    return returnTo_;
  }
  // The open boxes, the latest last; the window the first one opened over.
  const std::vector<WindowId>& Boxes() const { return boxes_; }
  WindowId ReturnTo() const { return returnTo_; }
  bool IsBox(WindowId window) const {
    return window != 0 && std::find(boxes_.begin(), boxes_.end(), window) != boxes_.end();
  }
  // A box or window that is gone: no key goes to it.
  void Forget(WindowId window) {
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), window), boxes_.end());
    if (returnTo_ == window) returnTo_ = 0;
  }

  // The next held key to send, none while a box is opening.
  std::optional<Key> Next() {
    if (Holds() || keys_.empty()) return std::nullopt;
    Key key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }
  // No window is there to take the held keys.
  void DropKeys() { keys_.clear(); }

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

  // After a delivery: once nothing is held and no box is open, the keys'
  // way back is over.
  void Delivered() {
    if (!keys_.empty() || !boxes_.empty()) return;
    returnTo_ = 0;
    if (std::holds_alternative<HandingBack>(state_) && RawEmpty()) state_ = Idle{};
  }

  // A raw key event from the window system, `sentAgain` where it is one of
  // those sent again by the program.
  enum class RawRoute {
    kPass,     // on as ever
    kHold,     // held, behind the others
    kAllBack,  // passed: the last of those sent again, the keys behind them may go
  };
  RawRoute OnRawKey(bool sentAgain, Millis now) {
    if (sentAgain && raw_.onTheirWay > 0) {
      return --raw_.onTheirWay == 0 ? RawRoute::kAllBack : RawRoute::kPass;
    }
    if (!KeysWaiting() && RawEmpty()) return RawRoute::kPass;
    if (raw_.held == 0) raw_.heldSince = now;
    ++raw_.held;
    return RawRoute::kHold;
  }
  // The held raw keys were sent again (or dropped, where `sent` is 0).
  void RawSent(std::size_t sent, Millis now) {
    raw_.onTheirWay = static_cast<int>(sent);
    raw_.sentAt = now;
    raw_.held = 0;
  }
  bool RawHolds() const { return raw_.held > 0; }
  bool RawEmpty() const { return raw_.held == 0 && raw_.onTheirWay == 0; }

 private:
  State AfterHolding() const {
    if (boxes_.empty()) return HandingBack{};
    return Delivering{};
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
};
