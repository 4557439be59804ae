/*
 * Finds the themes, lists them and turns a theme's file into a finished style sheet. A caller gets
 * the folder from FindThemesFolder, the names from ListThemeNames, and passes both to
 * ReadThemeSheet, which has SubstituteSheet fill in the folders and the variables found by
 * ReadVariables. The only state kept is the folder override, which decides where the search
 * starts.
 */
#include "qt/themeloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace ThemeLoader {

namespace {

// Being local to the function, the string is built on first use, so the setter works however early
// it is called.
QString& ProgramFolderOverride() {
    static QString folder;
    return folder;
}

const QByteArray VARS_BEGIN = QByteArrayLiteral("/** [VARS]");
const QByteArray VARS_END = QByteArrayLiteral("[/VARS] */");
// A definition line holds at least a name, "=" and a value: "ab=c" and longer.
constexpr int MIN_DEFINITION_LENGTH = 4;

// Lines without their "\n" or "\r\n".
QList<QByteArray> SplitLines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

// The text up to its first NUL byte, as UTF-8.
QString DecodeSheet(const QByteArray& sheet) {
    const int nNul = sheet.indexOf('\0');
    return QString::fromUtf8(nNul < 0 ? sheet : sheet.left(nNul));
}

} // namespace

void SetProgramFolder(const QString& folder) { ProgramFolderOverride() = folder; }

QString ProgramFolder() {
    return ProgramFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolderOverride();
}

QString FindThemesFolder() {
    for (const char* pszCandidate : {"themes", "src/qt/res/themes", "../src/qt/res/themes"}) {
        // Each candidate starts from a fresh QDir, because cd moves the object it is called on.
        QDir dir(ProgramFolder());
        if (dir.cd(QString::fromLatin1(pszCandidate))) return dir.path();
    }
    return QString();
}

QStringList ListThemeNames(const QString& themesFolder) {
    return QDir(themesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QMap<QString, QString> ReadVariables(const QByteArray& sheet) {
    QMap<QString, QString> variables;
    bool fInBlock = false;
    for (const QByteArray& line : SplitLines(sheet)) {
        // A marker counts only when it is the entire line, without indentation or trailing blanks.
        // The first end marker stops the reading, so later blocks are not read.
        if (line == VARS_END) break;
        if (line == VARS_BEGIN) {
            fInBlock = true;
            continue;
        }
        if (!fInBlock) continue;
        const QString strLine = QString::fromUtf8(line);
        if (strLine.size() < MIN_DEFINITION_LENGTH || !strLine.contains(QLatin1Char('='))) continue;
        const QStringList pieces = strLine.split(QLatin1Char('='));
        variables.insert(pieces[0].trimmed(), pieces[1].trimmed());
    }
    return variables;
}

QString SubstituteSheet(const QByteArray& sheet, const QString& themeFolder, const QString& themesFolder) {
    QString text = DecodeSheet(sheet);
    // Neither placeholder is the beginning of the other, so "$theme-dir" does not match inside
    // "$themes-dir".
    text.replace(QStringLiteral("$theme-dir"), themeFolder);
    text.replace(QStringLiteral("$themes-dir"), themesFolder);
    // QMap iterates in ascending order of the names' UTF-16 code units.
    const QMap<QString, QString> variables = ReadVariables(sheet);
    // Each replacement works on the result of the one before: if "$a" stands for "$b", the "$b" it
    // puts in is replaced in its turn, but not the other way round. Empty names, as from the line
    // " = red", are skipped because replacing an empty text would insert the value between all
    // characters.
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        if (!it.key().isEmpty()) text.replace(it.key(), it.value());
    return text;
}

bool ReadThemeSheet(const QString& themesFolder, const QString& theme, QString* sheetOut) {
    const QString themeFolder = themesFolder + QLatin1Char('/') + theme;
    QFile file(themeFolder + QStringLiteral("/styles.qss"));
    // On failure *sheetOut keeps what it held.
    if (!file.open(QIODevice::ReadOnly)) return false;
    *sheetOut = SubstituteSheet(file.readAll(), themeFolder, themesFolder);
    return true;
}

} // namespace ThemeLoader
