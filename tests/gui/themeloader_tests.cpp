// Theme sheets: which lines define variables, the order in which names are put in (a name that begins another
// goes first), the folder substitutions before the variables, a NUL byte ending the sheet, and finding and
// listing the themes folder.
#include "harness/guitest.h"

#include "qt/themeloader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using VariableMap = QMap<QString, QString>;
// QtTest carries column values in a QVariant, so the map type has to be a known metatype. The
// alias also keeps the comma between the template arguments away from the macro, which would
// otherwise read two arguments.
Q_DECLARE_METATYPE(VariableMap)

class ThemeLoaderTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void variables_data();
    void variables();
    void substitution_data();
    void substitution();
    void findingTheFolder();
};

void ThemeLoaderTests::variables_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<VariableMap>("expected");
    QTest::newRow("four characters define") << QByteArray("/** [VARS]\nab=c\n[/VARS] */\n") << VariableMap{{"ab", "c"}};
    QTest::newRow("three characters do not") << QByteArray("/** [VARS]\na=b\n[/VARS] */\n") << VariableMap{};
    QTest::newRow("a line without = does not") << QByteArray("/** [VARS]\nname value\n[/VARS] */\n") << VariableMap{};
    // The name and value are trimmed, and the value stops at the second equals sign: "one" is kept
    // and "two" is dropped.
    QTest::newRow("two = signs") << QByteArray("/** [VARS]\n @x = one = two\n[/VARS] */\n")
                                 << VariableMap{{"@x", "one"}};
    QTest::newRow("before the block") << QByteArray("@early = 1\n/** [VARS]\n@late = 2\n[/VARS] */\n")
                                      << VariableMap{{"@late", "2"}};
    QTest::newRow("after the block") << QByteArray("/** [VARS]\n@in = 1\n[/VARS] */\n@out = 2\n")
                                     << VariableMap{{"@in", "1"}};
    QTest::newRow("the last definition wins")
        << QByteArray("/** [VARS]\n@c = red\n@c = blue\n[/VARS] */\n") << VariableMap{{"@c", "blue"}};
    // The carriage return must be gone before a line is compared with the markers. Otherwise the
    // start marker would not match and @c would be lost, or the end marker would not match and @d
    // would get in.
    QTest::newRow("CRLF line ends") << QByteArray("/** [VARS]\r\n@c = red\r\n[/VARS] */\r\n@d = x\r\n")
                                    << VariableMap{{"@c", "red"}};
    // The leading space keeps the first marker from opening the block, so @c is ignored until the
    // exact marker follows. The trailing space keeps the end marker from closing it, so @e still
    // counts.
    QTest::newRow("markers are compared untrimmed")
        << QByteArray(" /** [VARS]\n@c = red\n/** [VARS]\n@d = blue\n[/VARS] */ \n@e = green\n")
        << VariableMap{{"@d", "blue"}, {"@e", "green"}};
    QTest::newRow("no end marker") << QByteArray("/** [VARS]\n@c = red") << VariableMap{{"@c", "red"}};
}

void ThemeLoaderTests::variables() {
    QFETCH(QByteArray, sheet);
    QFETCH(VariableMap, expected);
    QCOMPARE(ThemeLoader::ReadVariables(sheet), expected);
}

void ThemeLoaderTests::substitution_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("expected");
    // Neither folder name begins the other: they part at the character after "$theme", a hyphen in
    // one and an "s" in the other.
    QTest::newRow("folders") << QByteArray("a { image: url($theme-dir/a.png); } b { image: url($themes-dir/b.png); }")
                             << QStringLiteral("a { image: url(/t/Night/a.png); } b { image: url(/t/b.png); }");
    // The folder names are replaced first, so the definition's right side becomes /t/Night/x.png.
    // The value put in for @img is still the text as the sheet wrote it, and its $theme-dir is not
    // looked at again. The definition lines are rewritten like the rest of the sheet.
    QTest::newRow("a value holding a folder name stays")
        << QByteArray("/** [VARS]\n@img = $theme-dir/x.png\n[/VARS] */\nQLabel { image: url(@img); }")
        << QStringLiteral("/** [VARS]\n$theme-dir/x.png = /t/Night/x.png\n[/VARS] */\nQLabel { image: "
                          "url($theme-dir/x.png); }");
    // Putting in @bg turns @bgDark into redDark, so nothing is left for the longer name to match
    // and black is not used as a value.
    QTest::newRow("the shorter name goes first")
        << QByteArray("/** [VARS]\n@bg = red\n@bgDark = black\n[/VARS] */\nQWidget { color: @bgDark; }")
        << QStringLiteral("/** [VARS]\nred = red\nredDark = black\n[/VARS] */\nQWidget { color: redDark; }");
    QTest::newRow("names are case-sensitive")
        << QByteArray("/** [VARS]\n@Fg = red\n[/VARS] */\nQWidget { color: @fg; }")
        << QStringLiteral("/** [VARS]\nred = red\n[/VARS] */\nQWidget { color: @fg; }");
    // Replacing an empty string would match at every position and scatter the value through the
    // whole sheet.
    QTest::newRow("an empty name is not put in")
        << QByteArray("/** [VARS]\n = blue\n[/VARS] */\nQWidget { color: red; }")
        << QStringLiteral("/** [VARS]\n = blue\n[/VARS] */\nQWidget { color: red; }");
    // The explicit length is needed because a QByteArray built from a plain literal stops at the
    // first NUL. The 33 bytes are 23 of sheet, the NUL, 8 of garbage and the literal's own
    // terminator.
    QTest::newRow("a NUL byte ends the sheet")
        << QByteArray("QWidget { color: red; }\0 garbage", 33) << QStringLiteral("QWidget { color: red; }");
    QTest::newRow("UTF-8") << QByteArray("/* \xc3\xa9t\xc3\xa9 */") << QStringLiteral("/* \u00e9t\u00e9 */");
}

void ThemeLoaderTests::substitution() {
    QFETCH(QByteArray, sheet);
    QFETCH(QString, expected);
    QCOMPARE(ThemeLoader::SubstituteSheet(sheet, QStringLiteral("/t/Night"), QStringLiteral("/t")), expected);
}

void ThemeLoaderTests::findingTheFolder() {
    QTemporaryDir program;
    // The program folder is state shared by the whole process, so the end of this test sets it
    // back.
    ThemeLoader::SetProgramFolder(program.path() + QStringLiteral("/bin"));
    QDir().mkpath(program.path() + QStringLiteral("/bin"));
    QVERIFY(ThemeLoader::FindThemesFolder().isEmpty());

    // The source tree's folder, one level up, is the last choice...
    QDir().mkpath(program.path() + QStringLiteral("/src/qt/res/themes/Zeta"));
    // Canonical paths are compared, so a result that reaches the folder through ".." or a symbolic
    // link still matches.
    QCOMPARE(QDir(ThemeLoader::FindThemesFolder()).canonicalPath(),
             QDir(program.path() + QStringLiteral("/src/qt/res/themes")).canonicalPath());
    // ...and "themes" beside the program the first.
    for (const char* pszName : {"themes/beta", "themes/Alpha", "themes/Celestial", "themes/.hidden"})
        QDir().mkpath(program.path() + QStringLiteral("/bin/") + QLatin1String(pszName));
    // A plain file among the theme folders must not be listed as a theme.
    QFile file(program.path() + QStringLiteral("/bin/themes/not-a-folder"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = ThemeLoader::FindThemesFolder();
    QCOMPARE(folder, program.path() + QStringLiteral("/bin/themes"));
    // The order ignores case, since a plain character comparison would put beta after Celestial.
    // The hidden folder is left out as well.
    QCOMPARE(ThemeLoader::ListThemeNames(folder), (QStringList{"Alpha", "beta", "Celestial"}));

    QString sheet;
    // Alpha exists but is an empty folder, so there is no sheet to read and the call reports
    // failure.
    QVERIFY(!ThemeLoader::ReadThemeSheet(folder, QStringLiteral("Alpha"), &sheet));
    // An empty folder removes the override, and the application's own directory is the answer
    // again.
    ThemeLoader::SetProgramFolder(QString());
    QCOMPARE(ThemeLoader::ProgramFolder(), QCoreApplication::applicationDirPath());
}

TOVALINT_GUI_TEST_MAIN(ThemeLoaderTests)
#include "themeloader_tests.moc"
