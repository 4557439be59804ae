#ifndef TOVALINT_QT_THEMELOADER_H
#define TOVALINT_QT_THEMELOADER_H

#include <QMap>
#include <QString>
#include <QStringList>

// Themes: style sheets that replace the window's built-in look. A theme is a folder of the themes folder holding
// "styles.qss"; the folder's name is the theme's name. A sheet may define variables in a comment block
//     /** [VARS]
//     name = value
//     [/VARS] */
// (one definition a line, longer than three characters; the text between the first and a second "=" is the
// value), substituted into the whole sheet after "$theme-dir" and "$themes-dir", in order of their names.
namespace ThemeLoader {

// The folder the themes folder is looked for from: the program's folder unless a test named another one. An
// empty text puts the program's folder back.
void SetProgramFolder(const QString& folder);
QString ProgramFolder();

// The first of "themes", "src/qt/res/themes" and "../src/qt/res/themes" below the program's folder that exists;
// empty when none does.
QString FindThemesFolder();
// The theme names in the folder, sorted without regard to case; hidden folders are left out.
QStringList ListThemeNames(const QString& themesFolder);

// The variables a sheet defines (later definitions win).
QMap<QString, QString> ReadVariables(const QByteArray& sheet);
// The sheet with the folders and the variables put in.
QString SubstituteSheet(const QByteArray& sheet, const QString& themeFolder, const QString& themesFolder);
// Reads and substitutes the theme's sheet; false when it cannot be read.
bool ReadThemeSheet(const QString& themesFolder, const QString& theme, QString* sheetOut);

} // namespace ThemeLoader

#endif
