// The program Tabrix: the application object and its one main window.
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QWindow>

#include "application.h"
#include "single_instance.h"
#include "tabrixu.h"

namespace {

// The name of the desktop entry, which docks and task switchers tie the
// window to (the Wayland app ID); the X11 class is the program's name, as
// the entry's StartupWMClass says.
constexpr char kDesktopFileName[] = "org.tabrix.Tabrix";

// The window system is handed every size of the window icon, each decoded
// at start (the large ones cost more than the rest of the start-up); the
// sizes of title bars and task switchers are enough, as docks and menus show
// the desktop entry's own icon.
constexpr int kWindowIconSizes[] = {16, 32, 48, 64};

// The pictures inside the program: the installed icon's own.
QIcon ShippedIcon() {
  QIcon icon;
  for (int size : kWindowIconSizes) {
    icon.addFile(QStringLiteral(":/icons/org.tabrix.Tabrix-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

// The icon as the desktop's theme has it (the installed one, or a theme's
// own picture of it). Looking it up reads the icon themes' folders, which
// costs more than the rest of the start-up: it is done once the window is
// on the screen, which first shows the shipped pictures.
class ThemeIconOnceShown : public QObject {
 public:
  explicit ThemeIconOnceShown(QWindow* window) : QObject(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* window, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      window->removeEventFilter(this);
      QMetaObject::invokeMethod(this, &ThemeIconOnceShown::Apply, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  void Apply() {
    const QIcon theme = QIcon::fromTheme(QString::fromLatin1(kDesktopFileName));
    if (theme.isNull()) return;
    QIcon icon;
    for (int size : kWindowIconSizes) {
      const QPixmap picture = theme.pixmap(size);
      if (picture.isNull()) return;  // a size the theme cannot draw: the shipped icon stays
      icon.addPixmap(picture);
    }
    QApplication::setWindowIcon(icon);
  }
};

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  QApplication::setWindowIcon(ShippedIcon());
  SingleInstance instance(QString::fromLatin1(kDatabaseFileName));
  if (!instance.Claim()) return 0;  // the list's window is open: it came to the front
  TForm1 form;                      // runs the create event, which loads the database file
  instance.SetWindow(&form);
  application.SetMainForm(&form);
  form.show();
  new ThemeIconOnceShown(form.windowHandle());
  form.activateWindow();  // the keyboard reaches the window from its first frame
  return application.Run();
}
