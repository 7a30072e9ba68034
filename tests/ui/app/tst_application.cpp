/*
 * Checks that the translator returned for a locale really changes the texts of Qt's standard
 * buttons, and that the C locale yields no translator and leaves them English. Each row installs,
 * reads the texts, uninstalls and only then compares.
 */
#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include "ui/app/application.h"

using zentaro::ui::install_qt_translations;

class TestApplication : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt's own buttons speak the user's language; the C locale keeps English.
  void qt_texts_follow_the_locale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("no");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("translated/ru_RU") << "ru_RU" << true << "&Да"
                                      << "&Нет"
                                      << "Отмена";
    QTest::newRow("translated/de_DE") << "de_DE" << true << "&Ja"
                                      << "&Nein"
                                      << "Abbrechen";
    QTest::newRow("english/C") << "C" << false << "&Yes"
                               << "&No"
                               << "Cancel";
  }

  void qt_texts_follow_the_locale() {
    QFETCH(QString, locale);
    QFETCH(bool, installed);
    QTranslator* translator = install_qt_translations(QLocale(locale));
    // A missing translation package would otherwise show up as a bare comparison failure, so this
    // names the folder searched.
    if (installed && !translator) {
      QFAIL(qPrintable("no qtbase translation for " + locale + " in " +
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                       " (Debian package qt6-translations-l10n)"));
    }
    QCOMPARE(translator != nullptr, installed);

    // Built after the installation, since the buttons take their texts when they are created.
    QMessageBox question(QMessageBox::Question, "t", "?", QMessageBox::Yes | QMessageBox::No);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Copied as plain strings while the translator is still in place.
    const QStringList texts{question.button(QMessageBox::Yes)->text(),
                            question.button(QMessageBox::No)->text(),
                            buttons.button(QDialogButtonBox::Cancel)->text()};
    // Removed before the comparison: a failing QCOMPARE returns at once, and the German texts,
    // say, would then carry over into the C row.
    if (translator) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
    QFETCH(QString, yes);
    QFETCH(QString, no);
    QFETCH(QString, cancel);
    QCOMPARE(texts, (QStringList{yes, no, cancel}));
  }
};

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
