// The program Tabrix: the application object and its one main window.
#include <QIcon>

#include "application.h"
#include "single_instance.h"
#include "tabrixu.h"

namespace {

// The name of the desktop entry, which docks and task switchers tie the
// window to (the Wayland app ID); the X11 class is the program's name, as
// the entry's StartupWMClass says.
constexpr char kDesktopFileName[] = "org.tabrix.Tabrix";

// The installed icon from the theme, else the pictures inside the program.
QIcon WindowIcon() {
  QIcon shipped;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    shipped.addFile(QStringLiteral(":/icons/org.tabrix.Tabrix-%1.png").arg(size),
                    QSize(size, size));
  }
  return QIcon::fromTheme(QString::fromLatin1(kDesktopFileName), shipped);
}

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  QApplication::setWindowIcon(WindowIcon());
  SingleInstance instance(QString::fromLatin1(kDatabaseFileName));
  if (!instance.Claim()) return 0;  // the list's window is open: it came to the front
  TForm1 form;                      // runs the create event, which loads the database file
  instance.SetWindow(&form);
  application.SetMainForm(&form);
  form.show();
  form.activateWindow();  // the keyboard reaches the window from its first frame
  application.Run();
  return 0;
}
