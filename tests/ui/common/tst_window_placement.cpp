/*
 * Checks where placed_beside() puts a window of a given size next to a rectangle to keep visible,
 * on a 1280 x 1024 screen. The rows cover free room on one side or another, then cases where some
 * overlap is unavoidable.
 */
#include <QTest>

#include "ui/common/window_placement.h"

using zentaro::ui::placed_beside;

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void the_window_stands_beside_data() {
    QTest::addColumn<QRect>("keep");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("placed");
    const QRect centred(483, 371, 313, 281);  // scale 1 on 1280 x 1024
    // The kept rectangle ends at 483 + 313 = 796, and a gap of 4 gives 800.
    QTest::newRow("room/to the right") << centred << QSize(400, 200) << QRect(800, 371, 400, 200);
    QTest::newRow("room/to the left only")
        << QRect(900, 371, 313, 281) << QSize(400, 200) << QRect(496, 371, 400, 200);
    QTest::newRow("room/below only")
        << QRect(100, 100, 1080, 300) << QSize(400, 200) << QRect(100, 404, 400, 200);
    QTest::newRow("room/taller than the window, kept on the screen")
        << QRect(0, 800, 313, 200) << QSize(300, 600) << QRect(317, 424, 300, 600);
    // Scale 2: 626 x 562 centred leaves 327 on either side.
    // Pushed onto the screen, to the right it would cover 173 x 300 of it,
    // below only 500 x 69.
    QTest::newRow("no room/at the edge, covering the least")
        << QRect(327, 231, 626, 562) << QSize(500, 300) << QRect(327, 724, 500, 300);
    // At the right edge, x is 1280 - 400 = 880 and 73 x 562 is covered; below would cover 400 x
    // 562.
    QTest::newRow("no room/a tall window goes to the side edge")
        << QRect(327, 231, 626, 562) << QSize(400, 900) << QRect(880, 124, 400, 900);
    // Below covers 1000 x 76, the right edge 900 x 300.
    QTest::newRow("no room/below covers less than beside")
        << QRect(100, 100, 1080, 700) << QSize(1000, 300) << QRect(100, 724, 1000, 300);
  }
  void the_window_stands_beside() {
    QFETCH(QRect, keep);
    QFETCH(QSize, size);
    QTEST(placed_beside(size, keep, QRect(0, 0, 1280, 1024)), "placed");
  }
};

QTEST_MAIN(WindowPlacementTest)
#include "tst_window_placement.moc"
