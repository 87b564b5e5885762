// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program Tabrix: the application object and its one main window.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QWindow>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/tabrixu.h"
#include "platform/session/application.h"
#include "platform/session/desktop_notice.h"
#include "platform/session/display_loss.h"
#include "platform/session/font_warm_up.h"
#include "platform/session/single_instance.h"
#include "platform/session/startup_timeline.h"
#include "storage/early_load.h"
#include "storage/journal_completion.h"
#include "storage/journal_names.h"

namespace {

// The name of the desktop entry, which docks and task switchers tie the
// window to (the Wayland app ID); the X11 class is the program's name, as
// the entry's StartupWMClass says.
constexpr char kDesktopFileName[] = "org.tabrix.Tabrix";

// The window system is handed every size of the window icon, each decoded
// (the large ones cost more than the rest of the start-up); the sizes of title bars and task
// switchers are enough, as docks and menus show the desktop entry's own icon.
constexpr int kWindowIconSizes[] = {16, 32, 48, 64};

// The pictures inside the program: the installed icon's own.
QIcon ShippedIcon() {
  QIcon icon;
  for (int size : kWindowIconSizes) {
    icon.addFile(QStringLiteral(":/icons/org.tabrix.Tabrix-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

// The window's icon, set once the window is on the screen: decoding the
// pictures and looking the icon up in the desktop's themes (which reads the
// themes' folders) cost more than the rest of a start that shows one
// record. The theme's picture where it has every size (the installed icon,
// or a theme's own picture of it), else the shipped one.
class IconOnceShown : public QObject {
 public:
  explicit IconOnceShown(QWindow* window) : QObject(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* window, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      StartupMark("first expose");
      window->removeEventFilter(this);
      QMetaObject::invokeMethod(this, &IconOnceShown::Apply, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  static void Apply() {
    // Queued at the first expose, after its handling: the first frame is
    // painted and handed to the window system.
    StartupMark("first frame");
    const QIcon theme = QIcon::fromTheme(QString::fromLatin1(kDesktopFileName));
    QIcon icon;
    for (int size : kWindowIconSizes) {
      const QPixmap picture = theme.isNull() ? QPixmap() : theme.pixmap(size);
      if (picture.isNull()) {  // a size the theme cannot draw: the shipped icon
        QApplication::setWindowIcon(ShippedIcon());
        return;
      }
      icon.addPixmap(picture);
    }
    QApplication::setWindowIcon(icon);
  }
};

// What a start did with a journal that a session left, for the user: a
// notice on the desktop, and standard error.
struct LastSessionNotice {
  QString summary;
  QString body;
};

// The list's whole path, as the notices name it.
QString ListPath() { return QFileInfo(QString::fromLatin1(kDatabaseFileName)).absoluteFilePath(); }

// A session on the list that ended without its close (killed, crashed, the
// power gone) left its journal: completed before the list is loaded, said
// on standard error, and given back as the notice to show once the window
// is; the window is as ever.
std::optional<LastSessionNotice> CompleteLastSession(const std::string& journal, EarlyLoad& early) {
  const JournalCompletion done =
      CompleteJournal(journal, kDatabaseFileName, DataFolder(), SystemFileCalls(), &early);
  const QString list = ListPath();
  const QString copy = QFileInfo(QString::fromStdString(done.copy)).absoluteFilePath();
  switch (done.outcome) {
    case JournalCompletion::Outcome::kNothing: return std::nullopt;
    case JournalCompletion::Outcome::kSaved:
      std::fprintf(stderr, "%s: the changes of the last session, which did not close, are saved\n",
                   kDatabaseFileName);
      return LastSessionNotice{
          QStringLiteral("Работа восстановлена"),
          QStringLiteral("Изменения прошлого сеанса, который завершился, не закрыв окна, "
                         "внесены в список %1.")
              .arg(list)};
    case JournalCompletion::Outcome::kKeptAside:
      std::fprintf(stderr,
                   "%s: the changes of the last session, which did not close, are kept in %s "
                   "(%s); the list is as it was\n",
                   kDatabaseFileName, QFile::encodeName(copy).constData(), done.why.c_str());
      return LastSessionNotice{
          QStringLiteral("Работа сохранена отдельно"),
          (done.listChanged ? QStringLiteral("Список %1 изменён после прошлого сеанса, который "
                                             "завершился, не закрыв окна, и оставлен как есть. ")
                            : QStringLiteral("Список %1 оставлен как есть. "))
                  .arg(list) +
              QStringLiteral("Записи, изменённые в том сеансе, сохранены в файле %1.").arg(copy)};
    case JournalCompletion::Outcome::kFailed:
      std::fprintf(stderr,
                   "%s: the changes of the last session, which did not close, could not be "
                   "completed (%s); its journal stays in %s\n",
                   kDatabaseFileName, done.why.c_str(), journal.c_str());
      return LastSessionNotice{
          QStringLiteral("Работа не восстановлена"),
          QStringLiteral("Изменения прошлого сеанса, который завершился, не закрыв окна, не "
                         "удалось сохранить ни в списке %1, ни в отдельном файле. Они хранятся "
                         "в %2 и будут сохранены при следующем запуске.")
              .arg(list, QString::fromStdString(journal))};
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  StartupMark("main");
  // While the toolkit starts, one thread reads what the window needs of
  // the system and of its file, in the order the window needs it: the font
  // configuration (for its first text measured), then the list. One
  // thread: on a machine of two processors, a second one beside it slows
  // the toolkit's own start by more than it saves.
  EarlyLoad early(kDatabaseFileName, []() noexcept {
    WarmUpFonts();
    StartupMark("fonts read");
  });
  TApplication application(argc, argv);
  StartupMark("QApplication");
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  SingleInstance instance(QString::fromLatin1(kDatabaseFileName));
  if (!instance.Claim()) return 0;  // the list's window is open: it came to the front
  StartupMark("one-window guard");
  const JournalPlace place = JournalPlaceOf(QString::fromLatin1(kDatabaseFileName));
  // This process holds the list now: no window has it. The journals left
  // are completed beside the window's making, before its load, oldest
  // first; one that cannot be completed stays for the next start.
  std::vector<std::string> left;
  if (!place.folder.empty()) left = JournalsLeft(place);
  std::vector<LastSessionNotice> notices;  // written on the load's thread, read after it
  if (!left.empty()) {
    early.Then([&left, &early, &notices] {
      for (const std::string& journal : left) {
        if (auto notice = CompleteLastSession(journal, early)) notices.push_back(*notice);
      }
      StartupMark("last session completed");
    });
  }
  TForm1 form(SystemFileCalls(), nullptr, &early);  // runs the create event: the load
  form.KeepJournal(place.folder.empty() ? std::string() : NewJournalName(place));
  StartupMark("form");
  // From the loaded list on, the display going away ends the session as
  // SIGHUP does: the list saved.
  SaveWhenTheDisplayGoes(form.SaveWithoutToolkit());
  instance.SetWindow(&form);
  application.SetMainForm(&form);
  form.show();
  StartupMark("shown");
  new IconOnceShown(form.windowHandle());
  form.activateWindow();  // the keyboard reaches the window from its first frame
  early.Wait();           // the window's load waited for it already
  for (const LastSessionNotice& notice : notices) ShowDesktopNotice(notice.summary, notice.body);
  const int code = application.Run();
  DisarmDisplayLoss();
  return code;
}
