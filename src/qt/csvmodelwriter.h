#ifndef TOVALINT_QT_CSVMODELWRITER_H
#define TOVALINT_QT_CSVMODELWRITER_H

#include <QList>
#include <QObject>
#include <QString>

class QAbstractItemModel;

// The one CSV format of the program, for every export (transactions, address books, messages): a header line of
// the column titles, then one line per top-level row of the model; every field in double quotes with inner
// double quotes doubled, so that commas and line breaks stay inside their field.
class CSVModelWriter : public QObject {
    Q_OBJECT

public:
    explicit CSVModelWriter(const QString& filename, QObject* parent = nullptr);

    void bindModel(const QAbstractItemModel* model);
    void addExportColumn(const QString& title, int column, int role);

    // False when the file cannot be opened for writing or is left with an error.
    bool writeFile();

private:
    struct Column {
        QString title;
        int column;
        int role;
    };

    QString filename;
    const QAbstractItemModel* model = nullptr;
    QList<Column> columns;
};

#endif
