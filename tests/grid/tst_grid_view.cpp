/*
 * Checks what SetUpGridView connects between a GridModel and a QTableView. The header takes each
 * column width from the model, keeps the widths across the reset that clear causes, and writes a
 * resized width back. The vertical header is hidden, and clicking a section sorts the model's own
 * rows.
 */
#include "GridFixtures.h"

#include "grid/GridModel.h"
#include "grid/GridViewSetup.h"

#include <QHeaderView>
#include <QTableView>
#include <QtTest>

using namespace GridFixtures;

class TestGridView : public QObject {
    Q_OBJECT
private slots:
    void widthsFollowTheModelBothWays();
    void headerClickSortsThroughTheModel();
};

void TestGridView::widthsFollowTheModelBothWays()
{
    GridModel grid(locale());
    QTableView view;
    SetUpGridView(view, grid);
    QHeaderView *header = view.horizontalHeader();
    QCOMPARE(header->sectionSize(0), 100);

    grid.appendColumn(QStringLiteral("Town"), 70);
    grid.setColumnWidth(0, 150);
    QCOMPARE(header->sectionSize(1), 70);
    QCOMPARE(header->sectionSize(0), 150);

    addRows(grid, rowsOf({"a¤x", "b¤y"}));
    grid.clear(); // a reset lays the header out anew
    QCOMPARE(header->sectionSize(0), 150);
    QCOMPARE(header->sectionSize(1), 70);

    header->resizeSection(1, 90); // as a drag of the section edge does
    QCOMPARE(grid.columnWidth(1), 90);
    QVERIFY(view.verticalHeader()->isHidden());
}

void TestGridView::headerClickSortsThroughTheModel()
{
    GridModel grid(locale());
    QTableView view;
    SetUpGridView(view, grid);
    grid.appendColumn(QStringLiteral("n"), 80);
    addRows(grid, rowsOf({"b¤1", "a¤2", "c¤0"}));
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QHeaderView *header = view.horizontalHeader();
    const QPoint second(header->sectionViewportPosition(1) + 10, header->height() / 2);
    // The first click on the value column sorts descending and the second ascending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(flatRows(grid), (QStringList{"c¤0", "b¤1", "a¤2"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(flatRows(grid), (QStringList{"a¤2", "b¤1", "c¤0"}));
    // Through the view's model, row 0 now shows a¤2, whose column 1 holds "2".
    QCOMPARE(view.model()->data(view.model()->index(0, 1)).toString(), QStringLiteral("2"));
}

// QTEST_MAIN, unlike the other test files, makes a QApplication, which QTableView needs.
QTEST_MAIN(TestGridView)
#include "tst_grid_view.moc"
