#ifndef TOVALINT_QT_GUITRANSLATIONS_H
#define TOVALINT_QT_GUITRANSLATIONS_H

#include <QString>
#include <QStringList>
#include <QTranslator>

class QCoreApplication;

// The interface's catalogues for a language with territory such as "pt_BR": Qt's own and the program's, each
// for the language alone ("pt") and then with its territory, so that the territory's texts win over the
// language's. A catalogue that is missing is skipped; with none the texts stay English.
class GuiTranslations {
public:
    // The text cut before its last "_" ("pt_BR" gives "pt"; "de" stays "de").
    static QString languageOf(const QString& languageWithTerritory);

    // Tries, in this order, "qt_<language>" and "qt_<language with territory>" from Qt's translations folder,
    // then "<language>" and "<language with territory>" from ":/translations/", and installs each that loads.
    // Returns the files of the installed ones, in that order. The catalogues live as long as this object.
    QStringList install(QCoreApplication& app, const QString& languageWithTerritory);

private:
    QTranslator qtTranslatorBase;
    QTranslator qtTranslator;
    QTranslator translatorBase;
    QTranslator translator;
};

#endif
