// The resource bundle: every path the interface names is there and loads as what it is: the fonts as fonts, the
// icons and images as pictures, the spinner as a movie that plays, each catalogue as a catalogue.
#include "harness/guitest.h"

#include "qt/helpmessagebox.h"
#include "qt/resources.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QSet>
#include <QTranslator>

namespace {

// The paths carry no file ending, so a picture's type has to come from its content. A name added
// to or taken from the bundle must change here too, since bundleHoldsExactlyTheNamedFiles()
// compares both ways.
const QStringList ICON_NAMES = {"add",
                                "key",
                                "max",
                                "min",
                                "edit",
                                "quit",
                                "send",
                                "filesave",
                                "close",
                                "min_s",
                                "editpaste",
                                "staking_off",
                                "receiving_addresses_s",
                                "staking_on",
                                "message",
                                "connect_0",
                                "connect_1",
                                "connect_2",
                                "connect_3",
                                "connect_4",
                                "lock_closed",
                                "tx_output",
                                "options",
                                "toolbar_testnet",
                                "export",
                                "address-book",
                                "address-book_s",
                                "transaction_confirmed",
                                "qrcode",
                                "remove",
                                "send_s",
                                "synced",
                                "ardlume",
                                "overview_s",
                                "receiving_addresses",
                                "lock_open",
                                "close_s",
                                "sidestake_s",
                                "message_s",
                                "tovalint-32",
                                "history_s",
                                "sidestake",
                                "editcopy",
                                "tovalint-128",
                                "toolbar",
                                "overview",
                                "transaction_0",
                                "transaction_1",
                                "transaction_2",
                                "transaction_3",
                                "transaction_4",
                                "transaction_5",
                                "debugwindow",
                                "tx_input",
                                "tx_inout",
                                "tx_mined",
                                "history",
                                "transaction_conflicted",
                                "ardlume_testnet"};

// A regional entry such as es_CL stands beside its plain language es: each is a file of its own in
// the bundle, not an alias.
const QStringList LANGUAGES = {"ar",    "ca_ES", "cs",    "da",    "de",    "el_GR", "en",  "eo",    "es",    "es_CL",
                               "es_DO", "fa",    "fi",    "fr",    "fr_CA", "gl",    "he",  "hr",    "hu",    "it",
                               "ja",    "ka",    "ko_KR", "lt",    "nb",    "nl",    "pam", "pl",    "pt_BR", "pt_PT",
                               "ro_RO", "ru",    "sk",    "sl_SI", "sv",    "tr",    "uk",  "zh_CN", "zh_TW"};

const QStringList IMAGE_NAMES = {"about", "splash", "wallet"};
const QStringList FONT_NAMES = {"Ubuntu-Medium", "Ubuntu-Bold"};

// Gives a null image when the path is missing or can't be decoded, so callers check isNull()
// before they look at size or pixels. A null format pointer just skips the format.
QImage ReadImage(const QString& path, QByteArray* format = nullptr) {
    QImageReader reader(path);
    // The format is asked before read(), while the device still stands at the start of the
    // picture.
    if (format) *format = reader.format();
    return reader.read();
}

// A picture that is not empty: some pixel is not fully transparent.
bool HasInk(const QImage& image) {
    // One common format lets qAlpha() work on any source. A picture without an alpha channel
    // becomes fully opaque, so its first pixel already counts as ink.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); y++)
        for (int x = 0; x < argb.width(); x++)
            if (qAlpha(argb.pixel(x, y)) > 0) return true;
    // A null or zero-sized image ends here as well, because the loops have nothing to visit.
    return false;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. registrationIsCounted() takes the
// bundle away for a moment, so it stands last, behind the tests that read from it.
class ResourcesTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bundleHoldsExactlyTheNamedFiles();
    void icons();
    void images();
    void spinnerPlays();
    void fonts();
    void catalogues();
    void registrationIsCounted();
};

// Builds the set of paths from the name lists and the set the bundle really holds, then compares
// them whole. A missing file and a surplus one both fail, which loading the named files one by one
// could not show.
void ResourcesTests::bundleHoldsExactlyTheNamedFiles() {
    QSet<QString> expected;
    for (const QString& name : FONT_NAMES)
        expected << ":/fonts/" + name;
    for (const QString& name : ICON_NAMES)
        expected << ":/icons/" + name;
    for (const QString& name : IMAGE_NAMES)
        expected << ":/images/" + name;
    expected << ":/movies/update_spinner";
    for (const QString& language : LANGUAGES)
        expected << ":/translations/" + language;
    // 2 fonts, 59 icons, 3 images, 1 movie and 39 catalogues make 104. A name listed twice
    // collapses in the set and gives a smaller number, so this also catches duplicates in the
    // lists.
    QCOMPARE(expected.size(), 104);

    QSet<QString> found;
    // The walk covers these five folders. A new top folder has to be added here as well as to the
    // expected paths.
    for (const char* folder : {":/fonts", ":/icons", ":/images", ":/movies", ":/translations"}) {
        // next() returns the path with the folder in front, such as ":/icons/add", the same form
        // as the expected entries. The filter leaves out directories.
        QDirIterator it(QString::fromLatin1(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
    }
    QCOMPARE(found, expected);
}

// A failed check returns from the slot at once, so the first bad icon ends the loop; where the
// message is the name, it tells which icon it was.
void ResourcesTests::icons() {
    for (const QString& name : ICON_NAMES) {
        QByteArray format;
        const QImage image = ReadImage(":/icons/" + name, &format);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(format, QByteArray("png"));
        QVERIFY2(HasInk(image), qPrintable(name));
        // Two icons carry their edge length in the name, 32 and 128; the others are 64 pixels
        // square.
        const int nSize = name == "tovalint-32" ? 32 : name == "tovalint-128" ? 128 : 64;
        QCOMPARE(image.size(), QSize(nSize, nSize));
    }
}

// Unlike the icons, these have no fixed size: 256 pixels is a lower bound for each side.
void ResourcesTests::images() {
    for (const QString& name : IMAGE_NAMES) {
        QByteArray format;
        const QImage image = ReadImage(":/images/" + name, &format);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(format, QByteArray("png"));
        QVERIFY(image.width() >= 256 && image.height() >= 256);
    }
}

// The movie is an MNG (read by the plug-in of qt5-image-formats-plugins) that plays: its frames differ.
void ResourcesTests::spinnerPlays() {
    // The movie is never started. The frames are stepped by hand, so the test needs neither a
    // timer nor an event loop.
    QMovie movie(":/movies/update_spinner");
    QVERIFY(movie.isValid());
    QCOMPARE(movie.format(), QByteArray("mng"));
    QVERIFY(movie.jumpToFrame(0));
    // currentImage() returns a QImage by value, so this frame keeps its pixels when the movie
    // moves on and can be compared with the next one.
    const QImage first = movie.currentImage();
    QVERIFY(!first.isNull());
    QCOMPARE(first.size(), QSize(32, 32));
    QVERIFY(HasInk(first));
    QVERIFY(movie.jumpToNextFrame());
    const QImage second = movie.currentImage();
    QVERIFY(!second.isNull());
    QVERIFY(second != first);
    // A delay above zero means the movie itself says how long this frame stays before the next.
    QVERIFY(movie.nextFrameDelay() > 0);
}

void ResourcesTests::fonts() {
    for (const QString& name : FONT_NAMES) {
        // The call returns -1 when the data is no usable font, otherwise an id that counts from 0,
        // so 0 is a success.
        const int nId = QFontDatabase::addApplicationFont(":/fonts/" + name);
        QVERIFY2(nId >= 0, qPrintable(name));
        QVERIFY(!QFontDatabase::applicationFontFamilies(nId).isEmpty());
    }
}

void ResourcesTests::catalogues() {
    for (const QString& language : LANGUAGES) {
        QTranslator translator;
        // QTranslator tries shorter names when the full one isn't there, es for es_CL. That the
        // regional file itself exists is therefore proved by bundleHoldsExactlyTheNamedFiles(),
        // not by this load.
        QVERIFY2(translator.load(":/translations/" + language), qPrintable(language));
    }

    // The catalogues are compiled from src/qt/locale/ at build time: German holds its first texts, the others
    // leave theirs unfinished, so the English text shows.
    QTranslator german;
    QVERIFY(german.load(":/translations/de"));
    // translate() looks in this one catalogue without installing it. The context, here the class
    // name with its namespace, must match as exactly as the source text.
    QCOMPARE(german.translate("GUIUtil::HelpMessageBox", "Start minimized"), QStringLiteral("Minimiert starten"));
    QTranslator french;
    QVERIFY(french.load(":/translations/fr"));
    // An empty result means the catalogue has no finished text, and it is what makes tr() fall
    // back to the English source.
    QCOMPARE(french.translate("GUIUtil::HelpMessageBox", "Start minimized"), QString());

    // As a user meets it: the usage box in German.
    QVERIFY(QCoreApplication::installTranslator(&german));
    // The box has to be created while the translator is installed, as its text is fetched through
    // the application's translators. The result is kept in a string for the check below.
    const QString germanOptions = GUIUtil::HelpMessageBox().detailedText();
    // Removed before the second box is built, so that one shows the English text again.
    QCoreApplication::removeTranslator(&german);
    QVERIFY(germanOptions.contains(QStringLiteral("  -min                   Minimiert starten\n")));
    QVERIFY(GUIUtil::HelpMessageBox().detailedText().contains(QStringLiteral("Start minimized")));
}

void ResourcesTests::registrationIsCounted() {
    // The program registered the bundle when it started, and the harness once more, which was ignored: one
    // clean-up takes it away, and it can be registered again.
    QCOMPARE(qInitResources(), 1);
    // Each exists() call asks the resource system anew, so the three checks follow the bundle
    // through present, gone and present again.
    QVERIFY(QFileInfo::exists(":/icons/add"));
    QCOMPARE(qCleanupResources(), 1);
    QVERIFY(!QFileInfo::exists(":/icons/add"));
    QCOMPARE(qInitResources(), 1);
    QVERIFY(QFileInfo::exists(":/icons/add"));
}

// The class has Q_OBJECT inside a .cpp file, so its moc output must be included at the end, where
// the class is already complete.
TOVALINT_GUI_TEST_MAIN(ResourcesTests)
#include "resources_tests.moc"
