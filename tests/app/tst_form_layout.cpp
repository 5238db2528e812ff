/*
 * Checks that ComputeFormLayout places the data grid (lv) and the browser (WB) from the sizes of
 * the controls around them, with the options panel shown and hidden, and parks the assistant
 * browser at the same off-window point in both cases.
 */
#include "app/FormLayout.h"

#include <QtTest>

class TestFormLayout : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
};

void TestFormLayout::rules_data()
{
    QTest::addColumn<bool>("optionsVisible");
    QTest::addColumn<QRect>("lv");
    QTest::addColumn<QRect>("WB");
    // opData 800x600, dpData 40, edURL 22; opWeb 900x700, dpWeb 39, mmIndic 64, panel 44.
    QTest::newRow("options hidden") << false << QRect(5, 50, 790, 523) << QRect(5, 49, 890, 582);
    // Showing the 44-high options panel moves the browser down from 49 to 93 and shortens it from
    // 582 to 538, by exactly the panel's height; the grid's rectangle is the same in both rows.
    QTest::newRow("options shown") << true << QRect(5, 50, 790, 523) << QRect(5, 93, 890, 538);
}

void TestFormLayout::rules()
{
    QFETCH(bool, optionsVisible);
    QFETCH(QRect, lv);
    QFETCH(QRect, WB);
    FormLayoutInput in;
    in.opData = QSize(800, 600);
    in.dpDataHeight = 40;
    in.edURLHeight = 22;
    in.opWeb = QSize(900, 700);
    in.dpWebHeight = 39;
    in.mmIndicHeight = 64;
    in.optionsVisible = optionsVisible;
    in.optionsHeight = 44;
    // Every input size is the same in both rows; only optionsVisible differs between them.
    const FormLayoutResult out = ComputeFormLayout(in);
    QCOMPARE(out.lv, lv);
    QCOMPARE(out.WB, WB);
    // The assistant browser sits at (-2500, -1500) whether the options are shown or not.
    QCOMPARE(out.WBassist, QPoint(-2500, -1500));
}

QTEST_APPLESS_MAIN(TestFormLayout)
#include "tst_form_layout.moc"
