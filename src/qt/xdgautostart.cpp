#include "qt/xdgautostart.h"

#include <QFileInfo>
#include <QSaveFile>

namespace XdgAutostart {

namespace {

// A string value of a desktop entry: a line break would end the value and begin a key of its own.
QString EscapeValue(QString value) {
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    value.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    value.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return value;
}

} // namespace

QString QuoteExecArgument(const QString& argument) {
    // The characters the desktop-entry rules reserve in Exec: with any of them the argument is quoted, and inside
    // the quotes '"', '`', '$' and '\' take a backslash. A field code is "%" and a letter, so a plain "%" is
    // written "%%", quoted or not.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool fQuote = argument.isEmpty();
    for (QChar ch : argument)
        if (reserved.contains(ch)) fQuote = true;
    QString result;
    for (QChar ch : argument) {
        if (ch == QLatin1Char('%')) {
            result += QLatin1String("%%");
            continue;
        }
        if (fQuote &&
            (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\')))
            result += QLatin1Char('\\');
        result += ch;
    }
    return fQuote ? QLatin1Char('"') + result + QLatin1Char('"') : result;
}

QString EntryText(const QString& name, const QString& program, const QStringList& arguments,
                  const QString& workingFolder) {
    QStringList exec{QuoteExecArgument(program)};
    for (const QString& argument : arguments)
        exec << QuoteExecArgument(argument);
    QString text;
    text += QLatin1String("[Desktop Entry]\n");
    text += QLatin1String("Type=Application\n");
    text += QLatin1String("Name=") + EscapeValue(name) + QLatin1Char('\n');
    // The Exec value is itself a string value: its backslashes are escaped once more.
    text += QLatin1String("Exec=") + EscapeValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    text += QLatin1String("Path=") + EscapeValue(workingFolder) + QLatin1Char('\n');
    text += QLatin1String("Terminal=false\n");
    text += QLatin1String("X-GNOME-Autostart-enabled=true\n");
    return text;
}

bool WriteEntry(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace XdgAutostart
