// The application object.
#include "platform/application.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAccessible>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <string>

#include "platform/code_page.h"
#include "platform/grid_accessible.h"
#include "platform/message_box.h"
#include "platform/type_ahead.h"

TApplication* Application = nullptr;

namespace {

int signalPipe[2] = {-1, -1};

void OnCloseSignal(int) {
  const char byte = 1;
  const int saved = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// Runs before the toolkit starts (which may take a while on a busy machine),
// so that a termination signal is never lost: it waits in the pipe until
// the event loop reads it.
int& CatchCloseSignals(int& argc) {
  if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) sigaction(signalNumber, &action, nullptr);
  }
  return argc;
}

}  // namespace

QString TitleFromProgramName(const QString& programPath) {
  QString name = QFileInfo(programPath).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString ErrorReportText(std::string_view message) {
  QString text = ToUnicode(message);
  if (!message.empty() && static_cast<unsigned char>(message.back()) > 46) {
    text += QLatin1Char('.');
  }
  return text;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(CatchCloseSignals(argc), argv) {
  Application = this;
  title_ = TitleFromProgramName(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
  setApplicationName(title_);
  // The nearest installed sans-serif stands in for the Windows bitmap font
  // that the windows ask for: the Arial-metric faces first, so captions keep
  // their widths.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                              QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
  installEventFilter(this);
  typeAhead_ =
      std::make_unique<TypeAhead>([this](const QKeyEvent& key) { return RunMenuShortcut(key); });
  InstallCloseSignals();
  // What a screen reader is told of the grid: a table of cells.
  QAccessible::installFactory(&GridAccessible::Create);
  connect(this, &QGuiApplication::commitDataRequest, this,
          [this](QSessionManager&) { RequestClose(); });
}

TApplication::~TApplication() {
  typeAhead_.reset();
  if (Application == this) Application = nullptr;
}

bool TApplication::Guard(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const std::exception& error) {
    ShowException(error);
  }
  return false;
}

void TApplication::ShowException(const std::exception& error) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  MessageBox({ErrorReportText(error.what()), title_, MB_OK | MB_ICONSTOP, BoxOwner::Application});
}

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return true;
    default: return false;
  }
}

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

void TApplication::SetMenuActions(const QList<QAction*>& actions) {
  menuActions_ = actions;
  menuKeys_.clear();
  for (const QAction* action : actions) {
    if (!action->shortcut().isEmpty()) menuKeys_ << action->shortcut();
  }
}

QAction* TApplication::MenuActionByPlace(const QKeyEvent* key) const {
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return nullptr;
  if ((key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) || key->nativeScanCode() == 0) {
    return nullptr;  // a Latin letter matches as it is
  }
  const int letter = UsLetterAt(key->nativeScanCode());
  if (letter == 0) return nullptr;
  const QKeySequence byPlace(QKeyCombination(modifiers, Qt::Key(letter)));
  for (QAction* action : menuActions_) {
    if (action->shortcut() == byPlace && action->isEnabled()) return action;
  }
  return nullptr;
}

QAction* TApplication::MenuActionOf(const QKeyEvent& key) const {
  if (QAction* action = MenuActionByPlace(&key)) return action;
  const QKeySequence pressed(
      QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
  for (QAction* action : menuActions_) {
    if (action->shortcut() == pressed && action->isEnabled()) return action;
  }
  return nullptr;
}

bool TApplication::RunMenuShortcut(const QKeyEvent& key) {
  QAction* action = MenuActionOf(key);
  if (action == nullptr) return false;
  ++inputDepth_;
  action->trigger();
  --inputDepth_;
  return true;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  if (typeAhead_ && typeAhead_->Filter(receiver, event)) return true;
  const bool mainFormClose = event->type() == QEvent::Close && receiver == mainForm_;
  if (mainFormClose) ++closingMainForm_;
  const bool input = IsInput(event->type());
  if (input) ++inputDepth_;
  bool result = true;
  try {
    result = QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
  }
  if (input) --inputDepth_;
  if (mainFormClose && --closingMainForm_ == 0) {
    if (closeAgain_) {
      closeAgain_ = false;
      QMetaObject::invokeMethod(mainForm_, &QWidget::close, Qt::QueuedConnection);
    } else {
      closingByForce_ = false;  // handled: a later close is the user's own again
    }
  }
  return result;
}

bool TApplication::eventFilter(QObject* object, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QAction* action = MenuActionByPlace(key);
    // Only over the menu's own window: a box or dialog in front of it keeps
    // the key.
    const auto* owner = action != nullptr ? qobject_cast<QWidget*>(action->parent()) : nullptr;
    const QWidget* modal = activeModalWidget();
    if (owner != nullptr && owner->window()->isActiveWindow() &&
        (modal == nullptr || modal == owner->window())) {
      // The control is to leave the key alone (the override accepted); its
      // press then runs the command, as input, and goes no further.
      event->accept();
      if (type == QEvent::KeyPress) action->trigger();
      return true;
    }
  }
  if (event->type() == QEvent::ShortcutOverride && !menuKeys_.isEmpty()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(
        QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    if (menuKeys_.contains(pressed)) {
      event->ignore();  // not the control's: the shortcut map gives it to the menu
      return true;
    }
  }
  return QApplication::eventFilter(object, event);
}

void TApplication::InstallCloseSignals() {
  if (signalPipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char buffer[64];
    [[maybe_unused]] const ssize_t ignored = ::read(signalPipe[0], buffer, sizeof buffer);
    RequestClose();
  });
}

int TApplication::Run() {
  if (terminated_) return exitCode_;
  running_ = true;
  const int code = exec();
  running_ = false;
  return code;
}

void TApplication::Terminate(int exitCode) {
  terminated_ = true;
  exitCode_ = exitCode;
  // Outside the loop (a test driving the window) there is nothing to end.
  if (running_) exit(exitCode);
}

void TApplication::RequestClose() {
  closingByForce_ = true;
  if (mainForm_) {
    if (closingMainForm_ > 0) {
      // The window's own close is under way, reporting a failed save: a
      // second close now would tear the window down beneath it. Its box
      // gives way, that close ends, and this one follows it.
      closeAgain_ = true;
      if (QWidget* modal = activeModalWidget()) modal->close();
    } else if (mainForm_->isVisible()) {
      mainForm_->close();
    } else {
      Terminate();  // the window has closed already: what is left is ending
    }
    return;
  }
  // Still starting: the window closes as soon as it is shown, and the error
  // report of the start-up load, if it is open, gives way.
  closePending_ = true;
  if (QWidget* modal = activeModalWidget()) modal->close();
}

void TApplication::SetMainForm(QWidget* form) {
  mainForm_ = form;
  if (closePending_ && form) QMetaObject::invokeMethod(form, &QWidget::close, Qt::QueuedConnection);
}
