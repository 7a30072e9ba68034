// Build tool: writes the program's icon as PNG files for the desktop's icon
// theme, from the same drawing as the window icon.
// Usage: zentaro_render_icon OUTPUT_DIR SIZE... -> OUTPUT_DIR/SIZE/<name>.png
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

#include "ui/app/app_icon.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR NAME SIZE...\n", argv[0]);
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int size = QString::fromLatin1(argv[i]).toInt();
    const QString folder = output + QLatin1Char('/') + QString::number(size);
    if (size <= 0 || !QDir().mkpath(folder) ||
        !zentaro::ui::render_app_icon(size).save(folder + QLatin1Char('/') + name + ".png")) {
      std::fprintf(stderr, "cannot write the %s pixel icon\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
