#include "qt/guitranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace {

constexpr char PROGRAM_CATALOGUES[] = ":/translations/";

// Loads the catalogue and installs it; the file it came from is added to the list (Qt's load falls back from
// "xx_YY" to "xx" by itself, so the file says what was found).
void LoadAndInstall(QCoreApplication& app, QTranslator& translator, const QString& name, const QString& folder,
                    QStringList& installed) {
    if (!translator.load(name, folder)) return;
    app.installTranslator(&translator);
    installed.append(translator.filePath());
}

} // namespace

QString GuiTranslations::languageOf(const QString& languageWithTerritory) {
    const int nCut = languageWithTerritory.lastIndexOf(QLatin1Char('_'));
    return nCut < 0 ? languageWithTerritory : languageWithTerritory.left(nCut);
}

QStringList GuiTranslations::install(QCoreApplication& app, const QString& languageWithTerritory) {
    const QString language = languageOf(languageWithTerritory);
    const QString qtFolder = QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QLatin1Char('/');
    QStringList installed;
    LoadAndInstall(app, qtTranslatorBase, QStringLiteral("qt_") + language, qtFolder, installed);
    LoadAndInstall(app, qtTranslator, QStringLiteral("qt_") + languageWithTerritory, qtFolder, installed);
    LoadAndInstall(app, translatorBase, language, QString::fromLatin1(PROGRAM_CATALOGUES), installed);
    LoadAndInstall(app, translator, languageWithTerritory, QString::fromLatin1(PROGRAM_CATALOGUES), installed);
    return installed;
}
