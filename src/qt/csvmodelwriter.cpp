#include "qt/csvmodelwriter.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFile>
#include <QTextStream>

namespace {

// Qt's own text of the value, except that a date-time is written to the second ("2016-05-03T14:05:00"), as the
// exports have always shown it; Qt 5.15's variant conversion would add milliseconds.
QString FieldText(const QVariant& value) {
    if (value.userType() == QMetaType::QDateTime) return value.toDateTime().toString(Qt::ISODate);
    return value.toString();
}

void WriteField(QTextStream& out, const QString& value) {
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out << '"' << escaped << '"';
}

} // namespace

CSVModelWriter::CSVModelWriter(const QString& file, QObject* parent) : QObject(parent), filename(file) {}

void CSVModelWriter::bindModel(const QAbstractItemModel* itemModel) { model = itemModel; }

void CSVModelWriter::addExportColumn(const QString& title, int column, int role) {
    columns.append(Column{title, column, role});
}

// Line ends are "\n" on Linux (text mode writes what the platform uses); the text goes out in the locale's
// encoding, without a byte-order mark, as spreadsheets on this system read it.
bool CSVModelWriter::writeFile() {
    QFile file(filename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QTextStream out(&file);

    for (int nCol = 0; nCol < columns.size(); nCol++) {
        if (nCol) out << ',';
        WriteField(out, columns[nCol].title);
    }
    out << '\n';

    const int nRows = model ? model->rowCount() : 0;
    for (int nRow = 0; nRow < nRows; nRow++) {
        for (int nCol = 0; nCol < columns.size(); nCol++) {
            if (nCol) out << ',';
            const QVariant data = model->index(nRow, columns[nCol].column).data(columns[nCol].role);
            WriteField(out, FieldText(data));
        }
        out << '\n';
    }

    out.flush();
    file.close();
    return file.error() == QFile::NoError && out.status() == QTextStream::Ok;
}
