// The CSV export: a golden file with quotes, commas and line breaks inside fields, values of several kinds under
// the roles the columns name, the header line without rows or without a model, and a file that cannot be
// written.
#include "harness/guitest.h"

#include "qt/csvmodelwriter.h"

#include <QDateTime>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

constexpr int AMOUNT_ROLE = Qt::UserRole + 5;

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void SetRow(QStandardItemModel& model, int nRow, const QVariant& label, const QVariant& address,
            const QVariant& amountText, const QVariant& date, const QVariant& confirmed) {
    model.setData(model.index(nRow, 0), label, Qt::EditRole);
    model.setData(model.index(nRow, 0), QStringLiteral("(display text, not exported)"), Qt::ToolTipRole);
    model.setData(model.index(nRow, 1), address, Qt::EditRole);
    model.setData(model.index(nRow, 2), amountText, AMOUNT_ROLE);
    model.setData(model.index(nRow, 3), date, Qt::EditRole);
    model.setData(model.index(nRow, 4), confirmed, Qt::EditRole);
}

} // namespace

class CsvModelWriterTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goldenFile();
    void headerOnly();
    void unwritableFile();

private:
    QTemporaryDir dir;
};

void CsvModelWriterTests::goldenFile() {
    // Column 2 is filled only under its own role: the writer reads each column under the role it was given.
    QStandardItemModel model(5, 5);
    SetRow(model, 0, "plain", "ZkRmh8yTQ4D1Z7dpEeW9bsx3fJ2Nc5oTGp", "1.50", QDateTime(QDate(2016, 5, 3), QTime(14, 5)),
           true);
    SetRow(model, 1, "with, comma", "b", "-0.05", QDateTime(QDate(2026, 12, 29), QTime(0, 0)), false);
    SetRow(model, 2, "say \"hi\"", "\"quoted\"", "0.00", QVariant(), QVariant());
    SetRow(model, 3, "two\nlines", "c", QVariant(), QVariant(), true);
    SetRow(model, 4, "", "", QVariant(), QVariant(), QVariant());

    const QString path = dir.filePath("export.csv");
    CSVModelWriter writer(path);
    writer.bindModel(&model);
    writer.addExportColumn("Label", 0, Qt::EditRole);
    writer.addExportColumn("Address", 1, Qt::EditRole);
    writer.addExportColumn("Amount", 2, AMOUNT_ROLE);
    writer.addExportColumn("Date", 3, Qt::EditRole);
    writer.addExportColumn("Confirmed", 4, Qt::EditRole);
    QVERIFY(writer.writeFile());
    QCOMPARE(ReadFile(path), ReadFile(GuiTestDataPath("export_golden.csv")));

    // Writing again replaces the file rather than adding to it.
    QVERIFY(writer.writeFile());
    QCOMPARE(ReadFile(path), ReadFile(GuiTestDataPath("export_golden.csv")));
}

void CsvModelWriterTests::headerOnly() {
    const QString path = dir.filePath("empty.csv");
    {
        CSVModelWriter writer(path);
        writer.addExportColumn("Label", 0, Qt::EditRole);
        writer.addExportColumn("A \"quoted\", title", 1, Qt::EditRole);
        QVERIFY(writer.writeFile());
        QCOMPARE(ReadFile(path), QByteArray("\"Label\",\"A \"\"quoted\"\", title\"\n"));
    }
    QStandardItemModel model(0, 2);
    CSVModelWriter writer(path);
    writer.bindModel(&model);
    writer.addExportColumn("Label", 0, Qt::EditRole);
    QVERIFY(writer.writeFile());
    QCOMPARE(ReadFile(path), QByteArray("\"Label\"\n"));
}

void CsvModelWriterTests::unwritableFile() {
    QStandardItemModel model(1, 1);
    CSVModelWriter missingFolder(dir.filePath("no such folder/export.csv"));
    missingFolder.bindModel(&model);
    missingFolder.addExportColumn("Label", 0, Qt::EditRole);
    QVERIFY(!missingFolder.writeFile());
    QVERIFY(!QFile::exists(dir.filePath("no such folder/export.csv")));

    CSVModelWriter folder(dir.path());
    folder.addExportColumn("Label", 0, Qt::EditRole);
    QVERIFY(!folder.writeFile());

    // A full disk: the write fails after the file was opened, and that is reported.
    if (!QFile::exists("/dev/full")) QSKIP("no /dev/full here");
    QStandardItemModel large(2000, 1);
    for (int nRow = 0; nRow < 2000; nRow++)
        large.setData(large.index(nRow, 0), QString(100, QLatin1Char('x')));
    CSVModelWriter full("/dev/full");
    full.bindModel(&large);
    full.addExportColumn("Label", 0, Qt::EditRole);
    QVERIFY(!full.writeFile());
}

TOVALINT_GUI_TEST_MAIN(CsvModelWriterTests)
#include "csvmodelwriter_tests.moc"
