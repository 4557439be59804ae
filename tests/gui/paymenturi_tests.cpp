// Payment URIs: the scheme forms, percent-decoding (UTF-8 too), the "req-" rule, repeated keys, amounts with
// their decimals and signs; a failed parse leaves the target as it was.
#include "harness/guitest.h"

#include "qt/paymenturi.h"
#include "qt/sendcoinstarget.h"

#include <QUrl>

namespace {

// Feeds URIs to GUIUtil's payment URI parsers and compares both the verdict and the filled
// SendCoinsTarget with what is expected. Qt Test runs parse once for each row that parse_data
// lists, and two further cases cover a target that already holds values and a URI that arrives as
// a QUrl. The cases share no state but the address constant, because each run builds its own
// target.
const QString ADDRESS = QStringLiteral("ZkRmh8yTQ4D1Z7dpEeW9bsx3fJ2Nc5oTGp");

} // namespace

class PaymentUriTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with parse by the "_data" suffix, so the two must be renamed together.
    void parse_data();
    void parse();
    void failureLeavesTheTarget();
    void parsedUrl();
};

// Values are streamed in the order of the columns below and need exactly their types, which QFETCH
// in parse asks for again. Refused rows still fill every column, though parse stops before it
// compares them.
void PaymentUriTests::parse_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("label");
    // Counted in units of 1e-8 coin: "1.5" is 150000000.
    QTest::addColumn<qint64>("amount");
    const QString a = ADDRESS;
    // The return type is spelled out because a plain lambda would return a copy, and QTestData
    // can't be copied.
    auto row = [](const char* pszName) -> QTestData& { return QTest::newRow(pszName); };
    // Scheme forms.
    row("address only") << "tovalint:" + a << true << a << "" << qint64(0);
    row("tovalint:// form") << "tovalint://" + a << true << a << "" << qint64(0);
    row("tovalint:// in capitals") << "TOVALINT://" + a << true << a << "" << qint64(0);
    row("scheme in capitals") << "Tovalint:" + a << true << a << "" << qint64(0);
    row("other scheme") << "bitcoin:" + a << false << ""
                        << "" << qint64(0);
    row("no scheme") << a << false << ""
                     << "" << qint64(0);
    row("web link") << "https://example.org/" + a << false << ""
                    << "" << qint64(0);
    row("empty") << "" << false << ""
                 << "" << qint64(0);
    // An empty address is no parse error, so a caller that needs an address has to check for one
    // itself.
    row("scheme only") << "tovalint:" << true << ""
                       << "" << qint64(0);
    // Labels, percent-decoding, repeated keys.
    row("label") << "tovalint:" + a + "?label=Alice" << true << a << "Alice" << qint64(0);
    // %26 is "&" and %3D is "=". Decoding must come after the query is split, or the label would
    // end at "Alice ".
    row("percent-encoded label") << "tovalint:" + a + "?label=Alice%20%26%20Bob%3D1" << true << a << "Alice & Bob=1"
                                 << qint64(0);
    row("UTF-8 label") << "tovalint:" + a + "?label=Z%C3%BCrich%20%E2%82%AC" << true << a
                       << QString::fromUtf8("Z\u00fcrich \u20ac") << qint64(0);
    // The form rule that reads "+" as a blank does not apply.
    row("plus is no blank") << "tovalint:" + a + "?label=a+b" << true << a << "a+b" << qint64(0);
    row("markup stays text") << "tovalint:" + a + "?label=%3Cb%3Ebold%3C/b%3E" << true << a << "<b>bold</b>"
                             << qint64(0);
    row("second label wins") << "tovalint:" + a + "?label=first&label=second" << true << a << "second" << qint64(0);
    // %5A is "Z", the first character of the address, which mid(1) cuts off.
    row("percent-encoded address") << "tovalint:%5A" + a.mid(1) << true << a << "" << qint64(0);
    row("percent-encoded key") << "tovalint:" + a + "?%6Cabel=x" << true << a << "x" << qint64(0);
    // Amounts.
    row("amount") << "tovalint:" + a + "?amount=1.5" << true << a << "" << qint64(150000000);
    row("amount and label") << "tovalint:" + a + "?amount=100&label=rent" << true << a << "rent" << qint64(10000000000);
    row("eight decimals") << "tovalint:" + a + "?amount=0.00000001" << true << a << "" << qint64(1);
    // A ninth decimal is refused, not rounded away.
    row("nine decimals") << "tovalint:" + a + "?amount=0.000000001" << false << ""
                         << "" << qint64(0);
    row("two points") << "tovalint:" + a + "?amount=1.2.3" << false << ""
                      << "" << qint64(0);
    row("decimal comma") << "tovalint:" + a + "?amount=1,5" << false << ""
                         << "" << qint64(0);
    // An empty value passes as if the key were absent; the row after next shows that it doesn't
    // reset an earlier amount either.
    row("empty amount leaves 0") << "tovalint:" + a + "?amount=" << true << a << "" << qint64(0);
    row("second amount wins") << "tovalint:" + a + "?amount=1&amount=2" << true << a << "" << qint64(200000000);
    row("empty amount keeps the earlier one")
        << "tovalint:" + a + "?amount=3&amount=" << true << a << "" << qint64(300000000);
    // Each value is checked as it comes, so a good first amount doesn't excuse a bad second one.
    row("bad amount after a good one") << "tovalint:" + a + "?amount=1&amount=x" << false << ""
                                       << "" << qint64(0);
    row("negative amount") << "tovalint:" + a + "?amount=-1.5" << false << ""
                           << "" << qint64(0);
    // %2D is "-", so the sign has to be looked for in the decoded text.
    row("percent-encoded minus") << "tovalint:" + a + "?amount=%2D1.5" << false << ""
                                 << "" << qint64(0);
    row("minus after a blank") << "tovalint:" + a + "?amount=%20-1.5" << false << ""
                               << "" << qint64(0);
    row("plus sign") << "tovalint:" + a + "?amount=+1.5" << false << ""
                     << "" << qint64(0);
    // 12345678901 coins are about 1.23e18 units, which still fits a qint64: the digit count is
    // refused, not a 64-bit overflow.
    row("too many digits") << "tovalint:" + a + "?amount=12345678901" << false << ""
                           << "" << qint64(0);
    row("exponent") << "tovalint:" + a + "?amount=1e3" << false << ""
                    << "" << qint64(0);
    // Keys the reader must understand.
    row("unknown key ignored") << "tovalint:" + a + "?message=hi" << true << a << "" << qint64(0);
    row("required unknown key") << "tovalint:" + a + "?req-message=hi" << false << ""
                                << "" << qint64(0);
    row("req-label") << "tovalint:" + a + "?req-label=Bob" << true << a << "Bob" << qint64(0);
    row("req-amount") << "tovalint:" + a + "?req-amount=2.5" << true << a << "" << qint64(250000000);
    row("bad req-amount") << "tovalint:" + a + "?req-amount=2,5" << false << ""
                          << "" << qint64(0);
    // Both spellings write the same field, so the later one wins here too.
    row("req-label then label") << "tovalint:" + a + "?req-label=one&label=two" << true << a << "two" << qint64(0);
    row("keys are case-sensitive") << "tovalint:" + a + "?Label=x&AMOUNT=5" << true << a << "" << qint64(0);
    row("REQ- in capitals is no prefix") << "tovalint:" + a + "?REQ-x=1" << true << a << "" << qint64(0);
    // Nothing follows the prefix, and an empty name is not a key the parser knows.
    row("req- alone") << "tovalint:" + a + "?req-=1" << false << ""
                      << "" << qint64(0);
}

void PaymentUriTests::parse() {
    QFETCH(QString, uri);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    QFETCH(QString, label);
    QFETCH(qint64, amount);
    SendCoinsTarget target;
    // Set beforehand so that the last comparison shows a successful parse clearing the note, which
    // no URI here supplies.
    target.note = QStringLiteral("old note");
    QCOMPARE(GUIUtil::parsePaymentUriText(uri, &target), ok);
    // A null target is allowed and asks for the verdict alone, which must not differ.
    QCOMPARE(GUIUtil::parsePaymentUriText(uri, nullptr), ok);
    if (!ok) return;
    QCOMPARE(target.address, address);
    QCOMPARE(target.label, label);
    QCOMPARE(target.amount, amount);
    QCOMPARE(target.note, QString());
}

void PaymentUriTests::failureLeavesTheTarget() {
    SendCoinsTarget target;
    target.address = QStringLiteral("kept");
    target.label = QStringLiteral("kept label");
    target.amount = 7;
    // The good label stands before the unknown required key, so a parser that wrote straight into
    // the target would have left "new" behind.
    QVERIFY(!GUIUtil::parsePaymentUriText("tovalint:" + ADDRESS + "?label=new&req-unknown=1", &target));
    QCOMPARE(target.address, QStringLiteral("kept"));
    QCOMPARE(target.label, QStringLiteral("kept label"));
    QCOMPARE(target.amount, qint64(7));
}

// Drops and links arrive as URLs already.
void PaymentUriTests::parsedUrl() {
    SendCoinsTarget target;
    QVERIFY(GUIUtil::parsePaymentUri(QUrl("tovalint:" + ADDRESS + "?amount=0.5"), &target));
    QCOMPARE(target.address, ADDRESS);
    QCOMPARE(target.amount, qint64(50000000));
    // The address at the end of the path doesn't help: the scheme decides.
    QVERIFY(!GUIUtil::parsePaymentUri(QUrl("file:///tmp/" + ADDRESS), &target));
}

// The moc include below is needed because a class with Q_OBJECT is declared in a .cpp file.
TOVALINT_GUI_TEST_MAIN(PaymentUriTests)
#include "paymenturi_tests.moc"
