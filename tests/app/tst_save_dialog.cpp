// The save buttons of the real window with the real save dialog: the name
// proposed for the type chosen, the question about the file really written,
// and the status line that says where the rows went.
#include "app/FormState.h"
#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "grid/GridModel.h"

#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <deque>
#include <functional>

namespace {
// Answers the modal dialogs the window opens, one step per dialog, in
// order: each step gets the next dialog that has not been answered yet.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget *dialog)>;
    void then(Step step) { steps_.push_back(std::move(step)); }
    bool done() const { return steps_.empty(); }
    QStringList failures;

    ModalScript()
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (steps_.empty() || !dialog || !dialog->isVisible() || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step(dialog);
        });
        poll_.start(20);
    }

private:
    QTimer poll_;
    std::deque<Step> steps_;
};

QLineEdit *nameBox(QWidget *dialog) { return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); }
QComboBox *typeBox(QWidget *dialog) { return dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")); }

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

class TestSaveDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::quietEngineMessages(); }
    void savesWhereTheDialogSaysAndKeepsWhatTheUserKeeps();
    void formulaProtectionIsASwitchOfTheCsvMenu();
};

void TestSaveDialog::savesWhereTheDialogSaysAndKeepsWhatTheUserKeeps()
{
    const QString folder = TestEnvironment::freshFolder(QStringLiteral("install")) + QLatin1Char('/');
    TestEnvironment::writeFile(folder + "index.ini", "[Application]\nMakerSite=http://127.0.0.1:9/\n");
    auto window = StartTestWindow(folder);
    GridModel &grid = *window->core().lv;
    grid.setColumnCaption(0, QStringLiteral("Name"));
    grid.addRow({QStringLiteral("Anna")});
    grid.addRow({QStringLiteral("Berta")});
    window->core().state.showPage(FormState::DataPage);
    const QString dir = TestEnvironment::freshFolder(QStringLiteral("saves"));
    const QString csv = dir + QStringLiteral("/demo-export.csv");
    const QString workbook = dir + QStringLiteral("/demo-export.xlsx");

    // The CSV button: the CSV type, the first proposal; saved where typed.
    ModalScript script;
    QString typeShown;
    QString nameShown;
    script.then([&](QWidget *dialog) {
        typeShown = static_cast<QFileDialog *>(dialog)->selectedNameFilter();
        nameShown = nameBox(dialog)->text();
        nameBox(dialog)->setText(csv);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    Child<QToolButton>(*window, QStringLiteral("tbbcsv"))->click();
    QVERIFY(script.done());
    QCOMPARE(typeShown, QStringLiteral("Text CSV file (*.csv)"));
    // Without a template: the program's name and the day.
    QCOMPARE(nameShown, QStringLiteral("Vintra ") + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".csv"));
    QVERIFY(readAll(csv).contains("Berta"));
    QCOMPARE(Child<QLineEdit>(*window, QStringLiteral("edURL"))->text(), "2 rows saved to " + csv);

    // The Excel button: the workbook type and the last name with its
    // extension; the name follows the type chosen in the dialog. An
    // existing workbook is asked about; keeping it brings the dialog back.
    TestEnvironment::writeFile(workbook, "kept");
    QStringList names;
    QString question;
    script.then([&](QWidget *dialog) {
        typeShown = static_cast<QFileDialog *>(dialog)->selectedNameFilter();
        names << nameBox(dialog)->text();
        QComboBox *types = typeBox(dialog);
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Up); // the CSV type
        names << nameBox(dialog)->text();
        QTest::keyClick(types, Qt::Key_Down); // the workbook again
        names << nameBox(dialog)->text();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    script.then([&](QWidget *box) {
        question = static_cast<QMessageBox *>(box)->text();
        static_cast<QMessageBox *>(box)->button(QMessageBox::No)->click();
    });
    script.then([&](QWidget *dialog) {
        names << nameBox(dialog)->text();
        static_cast<QFileDialog *>(dialog)->reject();
    });
    Child<QToolButton>(*window, QStringLiteral("tbbSaveXLS"))->click();
    QVERIFY(script.done());
    QCOMPARE(typeShown, QStringLiteral("Excel workbook (*.xlsx)"));
    QCOMPARE(names, (QStringList{"demo-export.xlsx", "demo-export.csv", "demo-export.xlsx", "demo-export.xlsx"}));
    QCOMPARE(question, workbook + QStringLiteral(" already exists.\nDo you want to replace it?"));
    QCOMPARE(readAll(workbook), QByteArray("kept"));
    QCOMPARE(Child<QLineEdit>(*window, QStringLiteral("edURL"))->text(), "2 rows saved to " + csv);

    // Yes replaces it, and the status line says so.
    script.then([&](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "accept"); });
    script.then([&](QWidget *box) { static_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click(); });
    Child<QToolButton>(*window, QStringLiteral("tbbSaveXLS"))->click();
    QVERIFY(script.done());
    QVERIFY(readAll(workbook).startsWith("PK\x03\x04"));
    QCOMPARE(Child<QLineEdit>(*window, QStringLiteral("edURL"))->text(), "2 rows saved to " + workbook);
}

// On at the first start, off when the user unticks it in the CSV button's
// menu, and still off at the next start; the status line counts the cells
// it marked.
void TestSaveDialog::formulaProtectionIsASwitchOfTheCsvMenu()
{
    QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")).remove(QStringLiteral("Export"));
    const QString folder = TestEnvironment::freshFolder(QStringLiteral("install-formulas")) + QLatin1Char('/');
    TestEnvironment::writeFile(folder + "index.ini", "[Application]\nMakerSite=http://127.0.0.1:9/\n");
    const QString dir = TestEnvironment::freshFolder(QStringLiteral("formula-saves"));
    auto saveCsv = [&](TfrmVintra &window, const QString &file) {
        ModalScript script;
        script.then([&](QWidget *dialog) {
            nameBox(dialog)->setText(file);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        Child<QToolButton>(window, QStringLiteral("tbbcsv"))->click();
        QVERIFY(script.done());
    };
    {
        auto window = StartTestWindow(folder);
        GridModel &grid = *window->core().lv;
        grid.setColumnCaption(0, QStringLiteral("Name"));
        grid.addRow({QStringLiteral("=HYPERLINK(\"http://x\")")});
        grid.addRow({QStringLiteral("+46 40 555 01 12")});
        window->core().state.showPage(FormState::DataPage);
        auto *protect = Child<QAction>(*window, QStringLiteral("mnProtectFormulas"));
        QVERIFY(protect->isCheckable());
        QVERIFY(protect->isChecked());
        QVERIFY(Child<QMenu>(*window, QStringLiteral("PopCSV"))->actions().contains(protect));

        const QString marked = dir + QStringLiteral("/marked.csv");
        saveCsv(*window, marked);
        QVERIFY(readAll(marked).contains("\"'=HYPERLINK(\"\"http://x\"\")\""));
        QVERIFY(readAll(marked).contains("\"+46 40 555 01 12\""));
        QCOMPARE(Child<QLineEdit>(*window, QStringLiteral("edURL"))->text(),
                 "2 rows saved to " + marked + "; 1 cells that would run as formulas got a leading apostrophe");

        // The dialog proposes the last file written; one that exists would be
        // selected in it once its folder is read, over the name typed.
        QVERIFY(QFile::remove(marked));

        protect->trigger();
        QVERIFY(!protect->isChecked());
        const QString plain = dir + QStringLiteral("/plain.csv");
        saveCsv(*window, plain);
        QVERIFY(readAll(plain).contains("\"=HYPERLINK(\"\"http://x\"\")\""));
        QCOMPARE(Child<QLineEdit>(*window, QStringLiteral("edURL"))->text(), "2 rows saved to " + plain);
    }
    auto next = StartTestWindow(folder);
    QVERIFY(!Child<QAction>(*next, QStringLiteral("mnProtectFormulas"))->isChecked());
}

QTEST_MAIN(TestSaveDialog)
#include "tst_save_dialog.moc"
