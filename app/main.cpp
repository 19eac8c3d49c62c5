// vistorb [FILE]: the window; FILE is opened as if chosen with Open.
#include "app/CVistorbApp.h"

int main(int argc, char** argv) {
  vistorb::CVistorbApp app(argc, argv);
  return app.InitInstance();
}
