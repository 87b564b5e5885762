// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Keys typed ahead of a box or a dialog.
#include "platform/keys/type_ahead.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <optional>

namespace {
TypeAhead* instance = nullptr;

bool IsClick(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick;
}

// The route's clock: a steady one, in milliseconds.
std::chrono::milliseconds Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

int Ms(std::chrono::milliseconds time) { return static_cast<int>(time.count()); }
}  // namespace

// Below the toolkit, on X11. A key that arrives once a modal box is shown
// but before the window manager has given it the keyboard is meant, by the
// window system, for the window the box blocks, and the toolkit drops it
// before any hook of the program sees it. So while keys are held the raw
// key events are held here, and once the box has the keyboard they are
// sent again to its window, where the platform reads them as ever. Sent
// again, they come back through the window system; a key typed meanwhile
// (a typist's keys may reach the window system over a while) would come
// before them, so it is held until they are back, and then sent behind them.
// The route decides; this holds the events and sends them.
class TypeAhead::RawKeys : public QAbstractNativeEventFilter {
 public:
  explicit RawKeys(TypeAhead& owner) : owner_(owner) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const int kind = event->response_type & 0x7F;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const bool sentAgain = (event->response_type & 0x80) != 0;
    if (!owner_.route_.OnRawKey(sentAgain, Now(), owner_)) return false;
    held_.push_back(*reinterpret_cast<const xcb_key_press_event_t*>(event));
    return true;
  }

  // Sends the held keys, in order, to `window`; how many.
  std::size_t SendTo(const QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (window == nullptr || x11 == nullptr || window->windowHandle() == nullptr) {
      held_.clear();
      return 0;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    for (xcb_key_press_event_t key : held_) {
      key.response_type &= 0x7F;
      key.event = id;
      key.child = XCB_WINDOW_NONE;
      xcb_send_event(connection, 0, id, XCB_EVENT_MASK_NO_EVENT,
                     reinterpret_cast<const char*>(&key));
    }
    xcb_flush(connection);
    const std::size_t sent = held_.size();
    held_.clear();
    return sent;
  }

 private:
  TypeAhead& owner_;
  std::vector<xcb_key_press_event_t> held_;
};

TypeAhead::TypeAhead(std::function<bool(const QKeyEvent&)> runShortcut)
    : runShortcut_(std::move(runShortcut)) {
  instance = this;
  if (QGuiApplication::platformName() == u"xcb") {
    rawKeys_ = std::make_unique<RawKeys>(*this);
    qApp->installNativeEventFilter(rawKeys_.get());
  }
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
          [this] { route_.FocusChanged(Now(), *this); });
}

TypeAhead::~TypeAhead() {
  if (rawKeys_) qApp->removeNativeEventFilter(rawKeys_.get());
  if (instance == this) instance = nullptr;
}

TypeAhead* TypeAhead::Instance() { return instance; }

TypeAhead::State TypeAhead::CurrentState() const {
  const Route::State& state = route_.CurrentState();
  if (std::holds_alternative<Route::Holding>(state)) return State::kHolding;
  if (std::holds_alternative<Route::Delivering>(state)) return State::kDelivering;
  if (std::holds_alternative<Route::HandingBack>(state)) return State::kHandingBack;
  return State::kIdle;
}

TypeAhead::Route::WindowId TypeAhead::Remember(QWidget* window) {
  if (window == nullptr) return 0;
  const auto id = reinterpret_cast<Route::WindowId>(window);
  windows_[id] = window;
  return id;
}

QWidget* TypeAhead::WidgetOf(Route::WindowId id) const {
  const auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : found->second.data();
}

void TypeAhead::Open(QWidget* box) {
  route_.Open(Remember(box), Remember(QApplication::activeWindow()), Now());
  // What the window system has read so far, while the window it was meant
  // for still takes it: the keys are held here, the clicks dropped. This
  // cannot wait for the event loop: once the box is shown modal, the
  // toolkit drops keys meant for the window it blocks before any hook sees
  // them, and only the input read before the box is shown is still the
  // window's. Qt has no public call that handles the window system's input
  // alone, so posted events run here too; commands from outside the input
  // (an accessibility client's) are queued, and come after this command.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
  route_.Showing(*this);
}

void TypeAhead::Closed(QWidget* box) {
  route_.Close(reinterpret_cast<Route::WindowId>(box), *this);
}

void TypeAhead::Closing(QWidget* box) {
  // Only X11 lets a program give the keyboard to a window of its own.
  if (rawKeys_) route_.Closing(reinterpret_cast<Route::WindowId>(box), *this);
}

bool TypeAhead::Exists(Route::WindowId window) const { return WidgetOf(window) != nullptr; }

bool TypeAhead::Shown(Route::WindowId window) const {
  const QWidget* widget = WidgetOf(window);
  return widget != nullptr && widget->isVisible();
}

bool TypeAhead::HasKeyboard(Route::WindowId window) const {
  const QWidget* widget = WidgetOf(window);
  return widget != nullptr && widget->isVisible() && widget->isActiveWindow();
}

TypeAhead::Route::WindowId TypeAhead::Fallback() {
  if (QWidget* active = QApplication::activeWindow()) return Remember(active);
  // Between windows (a box has just closed, none is active yet): the
  // program's main window.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->windowType() == Qt::Window) return Remember(window);
  }
  return 0;
}

void TypeAhead::GiveKeyboard(Route::WindowId window) {
  const QWidget* widget = WidgetOf(window);
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (widget == nullptr || widget->windowHandle() == nullptr || x11 == nullptr) return;
  xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                      static_cast<xcb_window_t>(widget->winId()), XCB_CURRENT_TIME);
  xcb_flush(x11->connection());
}

std::size_t TypeAhead::SendRawKeys(Route::WindowId window) {
  return rawKeys_ ? rawKeys_->SendTo(WidgetOf(window)) : 0;
}

void TypeAhead::Queue(Route::Call call) {
  QMetaObject::invokeMethod(
      this, [this, call] { route_.Run(call, Now(), *this); }, Qt::QueuedConnection);
}

void TypeAhead::Arm(Route::Deadline deadline, std::chrono::milliseconds after) {
  QTimer::singleShot(Ms(after), this, [this, deadline] { route_.Expired(deadline, Now(), *this); });
}

void TypeAhead::ForgetWindows() { windows_.clear(); }

HeldKey TypeAhead::HeldOf(const QKeyEvent& key) {
  return {key.type(),
          key.key(),
          key.modifiers(),
          key.nativeScanCode(),
          key.nativeVirtualKey(),
          key.nativeModifiers(),
          key.text(),
          key.isAutoRepeat(),
          static_cast<quint16>(key.count())};
}

// The route's reading of an event: the window it is for, and what the
// window system and the toolkit say of that window.
TypeAhead::Route::Event TypeAhead::EventOf(QObject* receiver, const QEvent& event) {
  using Kind = Route::Event::Kind;
  const QEvent::Type type = event.type();
  Route::Event read;
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) read.kind = Kind::kKey;
  if (type == QEvent::ShortcutOverride) read.kind = Kind::kShortcutOverride;
  if (IsClick(type)) read.kind = Kind::kClick;
  read.press = type == QEvent::KeyPress;
  QWidget* window = nullptr;
  if (receiver->isWidgetType()) {
    window = static_cast<QWidget*>(receiver)->window();
  } else if (receiver->isWindowType()) {
    const auto* platformWindow = static_cast<const QWindow*>(receiver);
    read.toPlatformWindow = true;
    read.windowShown = platformWindow->isVisible();
    read.windowFocused = platformWindow == QGuiApplication::focusWindow();
    read.mainWindow = platformWindow->type() == Qt::Window;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowHandle() == platformWindow) window = top;
    }
  }
  read.window = reinterpret_cast<Route::WindowId>(window);
  read.modalShown = QApplication::activeModalWidget() != nullptr;
  return read;
}

bool TypeAhead::Filter(QObject* receiver, QEvent* event) {
  if (event == sending_) return false;  // a held key, handed on
  const QEvent::Type type = event->type();
  const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
  const HeldKey held = key ? HeldOf(*static_cast<const QKeyEvent*>(event)) : HeldKey{};
  switch (route_.OnEvent(EventOf(receiver, *event), held, *this)) {
    case Route::Verdict::kPass: return false;
    case Route::Verdict::kTaken:
      if (type == QEvent::ShortcutOverride) event->accept();  // no shortcut acts on a key held
      return true;
    case Route::Verdict::kRunShortcut:
      return runShortcut_ && runShortcut_(*static_cast<const QKeyEvent*>(event));
  }
  return false;
}

void TypeAhead::Hand(Route::WindowId window, const HeldKey& held, bool shortcutsFirst) {
  QWidget* target = WidgetOf(window);
  if (target == nullptr) return;
  QKeyEvent key(held.type, held.key, held.modifiers, held.scanCode, held.virtualKey,
                held.nativeModifiers, held.text, held.autoRepeat, held.count);
  if (shortcutsFirst && held.type == QEvent::KeyPress && runShortcut_ && runShortcut_(key)) return;
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || focus->window() != target) focus = target->focusWidget();
  const QKeyEvent* const outer = sending_;
  sending_ = &key;
  QCoreApplication::sendEvent(focus != nullptr ? focus : target, &key);
  sending_ = outer;
}
