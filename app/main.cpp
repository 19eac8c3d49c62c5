// vistorb: the window. Takes no arguments.
#include "app/CVistorbApp.h"

int main(int argc, char** argv) {
  vistorb::CVistorbApp app(argc, argv);
  return app.InitInstance();
}
