// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time tool: writes the application icon into an icon-theme tree,
// <folder>/<n>x<n>/apps/<id>.png for every theme size and
// <folder>/scalable/apps/<id>.svg.
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>

#include "resources/AppIcon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <icon-theme-folder>\n", argv[0]);
    return 2;
  }
  const QDir root(QFile::decodeName(argv[1]));
  const QString id = QLatin1String(vistorb::APP_ID);
  for (int size : vistorb::APP_ICON_SIZES) {
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    if (!root.mkpath(folder) ||
        !vistorb::DrawAppIcon(size).save(root.filePath(folder + "/" + id + ".png"), "PNG")) {
      std::fprintf(stderr, "cannot write the %d pixel icon\n", size);
      return 1;
    }
  }
  QFile svg(root.filePath("scalable/apps/" + id + ".svg"));
  if (!root.mkpath("scalable/apps") || !svg.open(QIODevice::WriteOnly) ||
      svg.write(vistorb::AppIconSvg().toUtf8()) < 0) {
    std::fprintf(stderr, "cannot write the scalable icon\n");
    return 1;
  }
  return 0;
}
