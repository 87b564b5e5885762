// The program Tabrix: the application object and its one main window.
#include "application.h"
#include "tabrixu.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 form;  // runs the create event, which loads the database file
  application.SetMainForm(&form);
  form.show();
  application.Run();
  return 0;
}
