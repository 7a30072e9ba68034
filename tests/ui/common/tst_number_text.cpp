/*
 * Checks grouped_number() against a table: up to four digits stay whole, longer numbers are split
 * into threes from the right by no-break spaces.
 */
#include <QTest>

#include "ui/common/number_text.h"

class NumberTextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void counts_are_grouped_by_threes_data() {
    QTest::addColumn<quint64>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("short/zero") << quint64(0) << "0";
    QTest::newRow("short/four digits stay whole") << quint64(7736) << "7736";
    QTest::newRow("grouped/five digits") << quint64(77360) << "77\u00A0360";
    QTest::newRow("grouped/progress") << quint64(36352) << "36\u00A0352";
    QTest::newRow("grouped/hundred thousand") << quint64(100000) << "100\u00A0000";
    QTest::newRow("grouped/million") << quint64(1234567) << "1\u00A0234\u00A0567";
    QTest::newRow("grouped/largest") << quint64(18446744073709551615ULL)
                                     << "18\u00A0446\u00A0744\u00A0073\u00A0709\u00A0551\u00A0615";
  }
  void counts_are_grouped_by_threes() {
    QFETCH(quint64, number);
    // QTEST compares with the current row's "text" column.
    QTEST(zentaro::ui::grouped_number(number), "text");
  }
};

QTEST_MAIN(NumberTextTest)
#include "tst_number_text.moc"
