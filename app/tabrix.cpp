// The program Tabrix: the application object and its one main window.
#include "application.h"
#include "single_instance.h"
#include "tabrixu.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  SingleInstance instance(QString::fromLatin1(kDatabaseFileName));
  if (!instance.Claim()) return 0;  // the list's window is open: it came to the front
  TForm1 form;  // runs the create event, which loads the database file
  instance.SetWindow(&form);
  application.SetMainForm(&form);
  form.show();
  form.activateWindow();  // the keyboard reaches the window from its first frame
  application.Run();
  return 0;
}
