// Renders the application icon at every size the icon theme gets, from the same drawing the
// window uses: flenmark-icons DIR writes DIR/<n>x<n>/apps/org.example.flenmark.png.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "ui/app_art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: flenmark-icons OUTPUT_DIR\n", stderr);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int size : art_app_icon_sizes) {
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
    const QString file = dir + QStringLiteral("/org.example.flenmark.png");
    if (!QDir().mkpath(dir) || !Art_AppIcon(size).save(file)) {
      std::fprintf(stderr, "flenmark-icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
