// Kestrova: links the power meter to the companion plotting program.
#include <QApplication>

#include "app/run_kestrova.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  return kestrova::RunKestrova();
}
