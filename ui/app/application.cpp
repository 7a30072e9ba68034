#include "ui/app/application.h"

#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

#include "ui/common/fixed_palette.h"

namespace zentaro::ui {

QString application_title(const QString& executable_path) {
  QString name = QFileInfo(executable_path).fileName();
  name.truncate(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
  if (name.isEmpty()) return name;
  // A command is named in lower case here, a title is not: "zentaro" is
  // titled "Zentaro", as the main window is.
  return name.left(1).toUpper() + name.mid(1).toLower();
}

QString application_title() { return application_title(QCoreApplication::applicationFilePath()); }

QFont window_font() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  return font;
}

void set_up_look(QApplication& app) {
  // The windows ask for fixed colours; this style honours a palette everywhere.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(style);
  // Arial's metrics are the nearest to the classic font's, so the texts fit
  // the windows' fixed sizes; DejaVu Sans runs wider.
  QFont::insertSubstitutions(
      QStringLiteral("MS Sans Serif"),
      {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans"),
       QStringLiteral("Noto Sans"), QStringLiteral("Sans Serif")});
  QFont::insertSubstitutions(QStringLiteral("Arial"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                              QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  app.setFont(window_font());
  // Every other window (the dialogs, the questions, the progress) in the
  // main window's fixed silver rather than the desktop theme: one program
  // in one look, as its classic dialogs were, and no theme pairing its
  // light text or its icons with a colour of ours.
  app.setPalette(fixed_palette(QColor(192, 192, 192)));
}

QTranslator* install_qt_translations(const QLocale& locale) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace zentaro::ui
