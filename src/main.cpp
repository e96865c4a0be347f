// Kestrova: links the power meter to the companion plotting program.
#include <cstdio>

#include <QApplication>
#include <QStringList>

#include "app/data_folder.h"
#include "app/run_kestrova.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // Started from the desktop menu, it works in its own data folder, where Default.cal is kept.
  if (QApplication::arguments().contains(QString::fromLatin1(kestrova::kDataFolderOption)) &&
      !kestrova::EnterUserDataFolder()) {
    std::fprintf(stderr, "Kestrova: cannot make or enter %s; staying in the current folder.\n",
                 qPrintable(kestrova::UserDataFolder()));
  }
  return kestrova::RunKestrova();
}
