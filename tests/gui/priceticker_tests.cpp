// The price ticker against a TLS server of its own on 127.0.0.1: the server's certificate is made by openssl when
// the program starts and trusted only inside this process (a second certificate stays untrusted). The server
// answers each request with what the case scripts and records every request it sees, so that the request line,
// redirects, drops and the once-only handling of replies are seen from both ends. The clock is pinned, so the
// 60-second rule is tested exactly; each case waits at most a few seconds for its replies.
#include "harness/guitest.h"

#include "qt/priceticker.h"
#include "util/time.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>

namespace {

// Drives PriceTicker through real TLS requests to a server that runs in the same thread, so
// replies arrive only while a test spins the event loop. Before each test or data row init starts
// a new TickerServer, whose respond function the case may replace; cleanup waits for the request
// slot to be free, then drops the server and unpins the clock. SendAndSettle is the usual path: it
// moves the clock on, sends, and waits for the end of the reply. The time in nNow runs on from
// case to case, which keeps a request of one case from blocking the next.
constexpr int WAIT_MS = 5000;
const int64_t START_TIME = 1700000000;

// Longer than the 100 characters up to which a body counts as short, and with its prices as
// strings, since prices written as JSON numbers are not taken.
const QByteArray PRICES_BODY =
    "[{\"id\": \"tovalint\", \"name\": \"Tovalint\", \"symbol\": \"ZORV\", \"rank\": \"812\", "
    "\"price_usd\": \"0.05\", \"price_zvq\": \"0.0000123\", \"24h_volume_usd\": \"1532.0\"}]\n";

// Content-Length is taken from the body, so the client can tell a complete reply. Lines in
// extraHeaders must end in "\r\n" themselves: the empty line that closes the head is added
// directly after them.
QByteArray HttpResponse(int nStatus, const QByteArray& body, const QByteArray& extraHeaders = QByteArray()) {
    return "HTTP/1.1 " + QByteArray::number(nStatus) +
           " Reason\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}
// The body is empty, so the client has nothing but the Location header to act on.
QByteArray Redirect(const QByteArray& location) { return HttpResponse(301, "", "Location: " + location + "\r\n"); }

// A HTTPS server on loopback: one request per connection, answered by respond(request line) unless held.
class TickerServer : public QTcpServer {
public:
    // Must be set before a request arrives, since calling an empty std::function throws; init
    // installs a default. It gets the request line without its line end.
    std::function<QByteArray(const QByteArray&)> respond;
    // In order of arrival, redirects included, so its size is the number of GETs the server saw.
    QList<QByteArray> requestLines;
    QList<QByteArray> requestHeads;
    // While set, requests are recorded but wait in held until Release.
    bool fHold = false;
    // Read anew for each connection, so a case can swap certificate and key after init as long as
    // it does so before its request.
    QSslCertificate certificate;
    QSslKey key;

    // The flag is cleared first, so that requests arriving later are answered at once. A held
    // socket may have been deleted meanwhile because its client went away; its QPointer is then
    // null and is skipped.
    void Release() {
        fHold = false;
        for (QSslSocket* socket : held)
            if (socket) Answer(socket);
        held.clear();
    }

protected:
    // Replaces QTcpServer's own handling, which would make a plain QTcpSocket. The socket is a
    // child of the server and goes with it at the latest.
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key have to be in place before startServerEncryption begins the
        // handshake.
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        // readyRead may deliver the head in pieces, so they are gathered per socket until the
        // empty line is there. Naming the socket as context ends the connection to the lambda when
        // the socket dies.
        connect(socket, &QSslSocket::readyRead, socket, [this, socket]() {
            buffers[socket] += socket->readAll();
            const QByteArray& buffer = buffers[socket];
            // A GET has no body, so the empty line completes the request. The "seen" property
            // keeps later bytes on the same connection from recording or answering it twice.
            if (!buffer.contains("\r\n\r\n") || socket->property("seen").toBool()) return;
            socket->setProperty("seen", true);
            requestHeads.append(buffer.left(buffer.indexOf("\r\n\r\n")));
            requestLines.append(buffer.left(buffer.indexOf("\r\n")));
            if (fHold)
                held.append(socket);
            else
                Answer(socket);
        });
        // Deleted later, not at once, because the socket is still emitting its signal at this
        // point.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // The untrusted case ends in a failed handshake on the client's side; nothing to do here.
        connect(socket, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), socket,
                [](const QList<QSslError>&) {});
        socket->startServerEncryption();
    }

private:
    // Takes the newest recorded request line. When called from readyRead, that is this socket's
    // own, appended just before.
    void Answer(QSslSocket* socket) {
        socket->write(respond(requestLines.value(requestLines.size() - 1)));
        // Closes only after the written bytes have gone out, so the response isn't cut off.
        socket->disconnectFromHost();
    }
    QHash<QSslSocket*, QByteArray> buffers;
    QList<QPointer<QSslSocket>> held;
};

// Has openssl write a self-signed certificate and an EC key, then loads both. The subjectAltName
// carries the IP address because the client checks the certificate against the host it asked for,
// 127.0.0.1. "-nodes" leaves the key without a passphrase, so QSslKey can read it unaided. Returns
// false if openssl can't be started, takes over 20 seconds or fails, or if either file doesn't
// load.
bool MakeCertificate(const QString& dir, const QString& name, QSslCertificate& cert, QSslKey& key) {
    const QString keyPath = dir + "/" + name + ".key";
    const QString certPath = dir + "/" + name + ".pem";
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   keyPath, "-out", certPath, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) return false;
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return false;
    cert = QSslCertificate(&certFile, QSsl::Pem);
    // The algorithm must match the curve key requested above; read as an RSA key it would come out
    // null.
    key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
    return !cert.isNull() && !key.isNull();
}

} // namespace

// Qt Test calls initTestCase once, and init and cleanup around each test function, for data-driven
// ones around each row.
class PriceTickerTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void readsPrices_data();
    void readsPrices();
    void hostsThatMakeNoUrl();
    void validReplyAndTheRequestLine();
    void droppedReplies_data();
    void droppedReplies();
    void relativeRedirectGetsOnce();
    void redirectsBoundedToThisHost_data();
    void redirectsBoundedToThisHost();
    void oneRequestAtATimeAndNoneWithinAMinute();
    void eachReplyHandledOnceByItsTicker();
    void noHostSendsNothing();

private:
    // Sends a request a minute after the last and waits until its reply (with its redirects) was handled.
    bool SendAndSettle(PriceTicker& ticker);
    // The system picks the port, so this is valid only while the server of the current case
    // listens.
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(server->serverPort()); }

    QTemporaryDir certDir;
    QSslCertificate trusted;
    QSslKey trustedKey;
    QSslCertificate untrusted;
    QSslKey untrustedKey;
    std::unique_ptr<TickerServer> server;
    // Moved forward only, by the cases and SendAndSettle, and not reset by init.
    int64_t nNow = START_TIME;
};

void PriceTickerTests::initTestCase() {
    QVERIFY(certDir.isValid());
    QVERIFY(MakeCertificate(certDir.path(), "trusted", trusted, trustedKey));
    QVERIFY(MakeCertificate(certDir.path(), "untrusted", untrusted, untrustedKey));
    // Trusted by this process only, and nothing else is.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the whole list, so the system's own authorities are not accepted either. The second
    // certificate stays off the list for the case that needs a failing handshake.
    configuration.setCaCertificates({trusted});
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void PriceTickerTests::init() {
    server = std::make_unique<TickerServer>();
    server->certificate = trusted;
    server->key = trustedKey;
    server->respond = [](const QByteArray&) { return HttpResponse(200, PRICES_BODY); };
    // No port is given, so the system chooses a free one and parallel runs don't collide.
    QVERIFY(server->listen(QHostAddress::LocalHost));
}

void PriceTickerTests::cleanup() {
    // The slot belongs to the process, not to a ticker: a request left pending would make the next
    // case's sendRequest refuse. The wait comes before the reset so that the reply can still end
    // normally.
    QTRY_VERIFY_WITH_TIMEOUT(!PriceTicker::requestPending(), WAIT_MS);
    server.reset();
    SetMockTime(0);
}

// The clock moves a full interval first, so the 60-second rule can't be what refuses the request.
// False means that it was refused or did not end within WAIT_MS; true says only that it ended, not
// that prices came.
bool PriceTickerTests::SendAndSettle(PriceTicker& ticker) {
    nNow += PriceTicker::MIN_REQUEST_INTERVAL_SECONDS;
    SetMockTime(nNow);
    if (!ticker.sendRequest()) return false;
    QElapsedTimer timer;
    timer.start();
    // Server and client both need this thread's event loop, so a plain sleep would stall them.
    while (PriceTicker::requestPending() && timer.elapsed() < WAIT_MS)
        QTest::qWait(10);
    return !PriceTicker::requestPending();
}

void PriceTickerTests::readsPrices_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");
    QTest::addColumn<double>("zvq");
    QTest::addColumn<double>("usd");
    // Lifts a body past the length threshold, so that the price rules alone decide the row.
    const QByteArray pad = ", \"padding\": \"" + QByteArray(80, 'x') + "\"";
    QTest::newRow("the service's reply") << PRICES_BODY << true << 0.0000123 << 0.05;
    QTest::newRow("white space around the array")
        << "  \r\n[{\"price_usd\": \"2.5\", \"price_zvq\": \" 0.25 \"" + pad + "}]\r\n\t " << true << 0.25 << 2.5;
    // The text before the blanks has 20 characters and the end has 2: 20 + 78 + 2 = 100. The next
    // row adds one blank and passes.
    QTest::newRow("exactly 100 characters is short")
        << ("[{\"price_usd\": \"2.5\"" + QByteArray(78, ' ') + "}]") << false << 1.0 << 1.0;
    QTest::newRow("101 characters is read")
        << ("[{\"price_usd\": \"2.5\"" + QByteArray(79, ' ') + "}]") << true << 1.0 << 2.5;
    QTest::newRow("a short error object") << QByteArray("{\"error\": \"id not found\"}") << false << 1.0 << 1.0;
    // The verdict is true although both prices stay at 1: it tells that the body was long enough
    // to be looked at, not that a price changed.
    QTest::newRow("prices as numbers") << "[{\"price_usd\": 0.07, \"price_zvq\": 0.002" + pad + "}]" << true << 1.0
                                       << 1.0;
    QTest::newRow("zero and negative prices")
        << "[{\"price_usd\": \"0\", \"price_zvq\": \"-0.5\"" + pad + "}]" << true << 1.0 << 1.0;
    // The two prices are judged separately once a dollar price is there; the next row shows that
    // without one the ZVQ price isn't taken either.
    QTest::newRow("a bad ZVQ price beside a good dollar price")
        << "[{\"price_usd\": \"0.09\", \"price_zvq\": \"-1\"" + pad + "}]" << true << 1.0 << 0.09;
    QTest::newRow("no dollar price: neither is read") << "[{\"price_zvq\": \"0.5\"" + pad + "}]" << true << 1.0 << 1.0;
    QTest::newRow("prices that are no numbers")
        << "[{\"price_usd\": \"1,5\", \"price_zvq\": \"abc\"" + pad + "}]" << true << 1.0 << 1.0;
    // Common text-to-number conversions accept these words, so a check for a parsed number alone
    // would let them through.
    QTest::newRow("infinite and not-a-number prices")
        << "[{\"price_usd\": \"inf\", \"price_zvq\": \"nan\"" + pad + "}]" << true << 1.0 << 1.0;
    QTest::newRow("not JSON") << QByteArray(150, '{') << true << 1.0 << 1.0;
    // Even a good first object isn't used when the array holds a second one.
    QTest::newRow("two objects") << "[{\"price_usd\": \"3\"" + pad + "}, {\"price_usd\": \"4\"}]" << true << 1.0 << 1.0;
    // The size is given because a plain C string would stop at the zero: 20 characters of JSON
    // plus the zero make 21. With the filler the body has 121 bytes, yet just the 20 before the
    // zero count, so it is short.
    QTest::newRow("a zero byte ends the text")
        << QByteArray("[{\"price_usd\": \"3\"}]\0", 21) + QByteArray(100, 'x') << false << 1.0 << 1.0;
    // trimmed() drops the final line end, so the zero follows the bracket directly.
    QTest::newRow("a zero byte after the array")
        << PRICES_BODY.trimmed() + QByteArray("\0garbage", 8) << true << 0.0000123 << 0.05;
}

void PriceTickerTests::readsPrices() {
    QFETCH(QByteArray, body);
    QFETCH(bool, read);
    QFETCH(double, zvq);
    QFETCH(double, usd);
    PriceTicker ticker;
    // Stored prices of 1 and 1 that a reply may replace.
    QVERIFY(ticker.readPrices("[{\"price_usd\": \"1\", \"price_zvq\": \"1\"" + QByteArray(80, ' ') + "}]"));
    // The stored prices of 1 show whether a reply left a price alone, which a fresh ticker's 0
    // could not tell from a price set to 0.
    QCOMPARE(ticker.readPrices(body), read);
    QCOMPARE(ticker.zvqPrice(), zvq);
    QCOMPARE(ticker.usdPrice(), usd);
}

void PriceTickerTests::hostsThatMakeNoUrl() {
    QCOMPARE(PriceTicker::tickerUrlFor("api.example.org").toString(),
             QStringLiteral("https://api.example.org/v1/ticker/tovalint/"));
    // Surrounding blanks are cut and an explicit port is kept.
    QCOMPARE(PriceTicker::tickerUrlFor(" 127.0.0.1:8443 ").toString(),
             QStringLiteral("https://127.0.0.1:8443/v1/ticker/tovalint/"));
    // The host is put into a fixed URL, so anything that would bring its own scheme, path, user,
    // query or fragment is refused. So are an inner blank and a port above 65535.
    for (const char* host : {"", "  ", "http://api.example.org", "api.example.org/other", "user@api.example.org",
                             "api.example.org?x=1", "api.example.org#f", "api example.org", "api.example.org:99999"})
        QVERIFY2(!PriceTicker::tickerUrlFor(host).isValid(), host);
}

void PriceTickerTests::validReplyAndTheRequestLine() {
    PriceTicker ticker;
    ticker.setHost(Host());
    QSignalSpy prices(&ticker, &PriceTicker::pricesChanged);
    QVERIFY(SendAndSettle(ticker));
    QCOMPARE(prices.size(), 1);
    // The signal carries the ZVQ price first and the dollar price second.
    QCOMPARE(prices[0][0].toDouble(), 0.0000123);
    QCOMPARE(prices[0][1].toDouble(), 0.05);
    // Comparing the whole list also proves that exactly one request was sent.
    QCOMPARE(server->requestLines, QList<QByteArray>{"GET /v1/ticker/tovalint/ HTTP/1.1"});
    QVERIFY(server->requestHeads[0].contains("\r\nHost: " + Host().toLatin1() + "\r\n"));
}

void PriceTickerTests::droppedReplies_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("failure"); // 0 none, 1 untrusted certificate, 2 refused connection
    QTest::addColumn<int>("updates");
    // The body is good in this row and the next, so the status alone causes the drop.
    QTest::newRow("404") << HttpResponse(404, PRICES_BODY) << 0 << 0;
    QTest::newRow("500") << HttpResponse(500, PRICES_BODY) << 0 << 0;
    QTest::newRow("a short body") << HttpResponse(200, "[{\"error\":\"id not found\"}]") << 0 << 0;
    // Long enough and status 200, so the signal goes out once, carrying the unchanged prices of 0.
    QTest::newRow("prices as numbers: the line is still rewritten")
        << HttpResponse(200, "[{\"price_usd\": 0.07, \"price_zvq\": 0.002, \"name\": \"" + QByteArray(80, 'n') + "\"}]")
        << 0 << 1;
    QTest::newRow("an untrusted certificate") << HttpResponse(200, PRICES_BODY) << 1 << 0;
    QTest::newRow("a refused connection") << HttpResponse(200, PRICES_BODY) << 2 << 0;
}

void PriceTickerTests::droppedReplies() {
    QFETCH(QByteArray, response);
    QFETCH(int, failure);
    QFETCH(int, updates);
    // Captured by value, because the server keeps the function until cleanup, after this test's
    // locals are gone.
    server->respond = [response](const QByteArray&) { return response; };
    if (failure == 1) {
        server->certificate = untrusted;
        server->key = untrustedKey;
    }
    QString host = Host();
    if (failure == 2) {
        // Listening yields a port that was free, and leaving the block closes it again, so nobody
        // answers there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    }
    PriceTicker ticker;
    ticker.setHost(host);
    QSignalSpy prices(&ticker, &PriceTicker::pricesChanged);
    // Failures must settle too: a request that ended badly has to free the slot.
    QVERIFY(SendAndSettle(ticker));
    QCOMPARE(prices.size(), updates);
    QCOMPARE(ticker.zvqPrice(), 0.0);
    QCOMPARE(ticker.usdPrice(), 0.0);
    if (failure == 2) QVERIFY(server->requestLines.isEmpty());
}

void PriceTickerTests::relativeRedirectGetsOnce() {
    server->respond = [](const QByteArray& line) {
        // The blank after the path makes this match the whole path, so the second GET, to /v2/,
        // gets the prices.
        return line.startsWith("GET /v1/ticker/tovalint/ ") ? Redirect("/v2/ticker/tovalint/")
                                                            : HttpResponse(200, PRICES_BODY);
    };
    PriceTicker ticker;
    ticker.setHost(Host());
    QSignalSpy prices(&ticker, &PriceTicker::pricesChanged);
    QVERIFY(SendAndSettle(ticker));
    QCOMPARE(server->requestLines,
             (QList<QByteArray>{"GET /v1/ticker/tovalint/ HTTP/1.1", "GET /v2/ticker/tovalint/ HTTP/1.1"}));
    // The chain counts as one reply: the redirect itself announces nothing.
    QCOMPARE(prices.size(), 1);
    QCOMPARE(ticker.usdPrice(), 0.05);
}

void PriceTickerTests::redirectsBoundedToThisHost_data() {
    QTest::addColumn<QByteArray>("location"); // "@" stands for the server's host and port
    QTest::addColumn<int>("gets");
    QTest::addColumn<int>("updates");
    // One GET plus three followed redirects makes four; the fourth answer is a redirect again and
    // is dropped.
    QTest::newRow("a loop ends after three redirects") << QByteArray("/v1/ticker/tovalint/") << 4 << 0;
    QTest::newRow("two redirects, then prices") << QByteArray("/hop") << 3 << 1;
    // The same machine and port, but another name: hosts are compared as written, so the redirect
    // isn't followed.
    QTest::newRow("another host") << QByteArray("https://localhost:@port/v1/ticker/tovalint/") << 1 << 0;
    QTest::newRow("plain http on this host") << QByteArray("http://@/v1/ticker/tovalint/") << 1 << 0;
    QTest::newRow("another port") << QByteArray("https://127.0.0.1:1/v1/ticker/tovalint/") << 1 << 0;
    QTest::newRow("user info") << QByteArray("https://me@@/v1/ticker/tovalint/") << 1 << 0;
}

void PriceTickerTests::redirectsBoundedToThisHost() {
    QFETCH(QByteArray, location);
    QFETCH(int, gets);
    QFETCH(int, updates);
    // Must come before the plain "@", which would otherwise turn "@port" into the host and port
    // followed by "port".
    location.replace("@port", QByteArray::number(server->serverPort()));
    location.replace("@", Host().toLatin1());
    const bool fTwoHops = location == "/hop";
    server->respond = [this, location, fTwoHops](const QByteArray&) {
        // The request being answered is already in the list, so the first two get redirects and
        // the third gets the prices. The second round repeats this with requests 4 to 6.
        if (fTwoHops && server->requestLines.size() % 3 == 0) return HttpResponse(200, PRICES_BODY);
        return Redirect(location);
    };
    PriceTicker ticker;
    ticker.setHost(Host());
    QSignalSpy prices(&ticker, &PriceTicker::pricesChanged);
    QVERIFY(SendAndSettle(ticker));
    QCOMPARE(server->requestLines.size(), gets);
    QCOMPARE(prices.size(), updates);
    // A later request starts with a fresh count.
    QVERIFY(SendAndSettle(ticker));
    // A redirect count carried over from the first round would end the loop row's second round
    // early, below 8 GETs in total.
    QCOMPARE(server->requestLines.size(), 2 * gets);
}

// With T as the time of the first request, the clock goes T, T+61, T+30, T+59, T+60. A refused
// sendRequest still announces the stored prices, which is why the signal count rises without a
// GET.
void PriceTickerTests::oneRequestAtATimeAndNoneWithinAMinute() {
    PriceTicker ticker;
    ticker.setHost(Host());
    QSignalSpy prices(&ticker, &PriceTicker::pricesChanged);
    server->fHold = true;
    nNow += PriceTicker::MIN_REQUEST_INTERVAL_SECONDS;
    SetMockTime(nNow);
    QVERIFY(ticker.sendRequest());
    // Makes sure that the request has reached the server and is being held before the clock moves.
    QTRY_COMPARE_WITH_TIMEOUT(server->requestLines.size(), 1, WAIT_MS);

    // A minute later the first is still on its way: the stored prices serve, nothing is sent.
    SetMockTime(nNow + 61);
    QVERIFY(!ticker.sendRequest());
    QCOMPARE(prices.size(), 1);
    QCOMPARE(prices[0][1].toDouble(), 0.0);
    server->Release();
    QTRY_VERIFY_WITH_TIMEOUT(!PriceTicker::requestPending(), WAIT_MS);
    QCOMPARE(prices.size(), 2);
    QCOMPARE(prices[1][1].toDouble(), 0.05);

    // Within 60 seconds of the last request (its time counts, not the reply's): the stored prices, no request.
    nNow += 30;
    SetMockTime(nNow);
    QVERIFY(!ticker.sendRequest());
    QCOMPARE(prices.size(), 3);
    QCOMPARE(prices[2][1].toDouble(), 0.05);
    // nNow is T+30 by now, so this is T+59, one second short, and the next step is T+60. The reply
    // came while the clock stood at T+61, so counting from it would refuse T+60 as well.
    SetMockTime(nNow - 30 + 59);
    QVERIFY(!ticker.sendRequest());
    SetMockTime(nNow - 30 + 60);
    QVERIFY(ticker.sendRequest());
    QTRY_VERIFY_WITH_TIMEOUT(!PriceTicker::requestPending(), WAIT_MS);
    // Brings nNow to T+60, the time of the last request, so that the next SendAndSettle is a full
    // interval after it.
    nNow += 30;
    QCOMPARE(server->requestLines.size(), 2);
}

void PriceTickerTests::eachReplyHandledOnceByItsTicker() {
    PriceTicker first;
    PriceTicker second;
    first.setHost(Host());
    second.setHost(Host());
    QSignalSpy firstPrices(&first, &PriceTicker::pricesChanged);
    QSignalSpy secondPrices(&second, &PriceTicker::pricesChanged);
    // The tickers take turns, so a reply that reached both would give each of them ten signals,
    // not five.
    for (int i = 0; i < 5; i++) {
        QVERIFY(SendAndSettle(first));
        QVERIFY(SendAndSettle(second));
    }
    QCOMPARE(server->requestLines.size(), 10);
    QCOMPARE(firstPrices.size(), 5);
    QCOMPARE(secondPrices.size(), 5);

    // A ticker that goes while its request is on its way frees the slot for the others.
    server->fHold = true;
    auto doomed = std::make_unique<PriceTicker>();
    doomed->setHost(Host());
    nNow += PriceTicker::MIN_REQUEST_INTERVAL_SECONDS;
    SetMockTime(nNow);
    QVERIFY(doomed->sendRequest());
    QTRY_COMPARE_WITH_TIMEOUT(server->requestLines.size(), 11, WAIT_MS);
    doomed.reset();
    // Checked without spinning the event loop: the destructor itself must free the slot.
    QVERIFY(!PriceTicker::requestPending());
    server->Release();
    server->fHold = false;
    // The freed slot can be used again, and the abandoned request adds no signal to the sixth one
    // here.
    QVERIFY(SendAndSettle(first));
    QCOMPARE(firstPrices.size(), 6);
}

void PriceTickerTests::noHostSendsNothing() {
    PriceTicker ticker;
    QSignalSpy prices(&ticker, &PriceTicker::pricesChanged);
    for (const char* host : {"", "http://127.0.0.1"}) {
        ticker.setHost(host);
        QVERIFY(!ticker.hasHost());
        // The clock moves on so that the missing host is the one reason to refuse.
        nNow += PriceTicker::MIN_REQUEST_INTERVAL_SECONDS;
        SetMockTime(nNow);
        QVERIFY(!ticker.sendRequest());
    }
    // Gives a wrongly sent request time to arrive before the list is checked.
    QTest::qWait(50);
    QVERIFY(server->requestLines.isEmpty());
    // Unlike a refusal within the minute, a ticker without a host doesn't announce its stored
    // prices.
    QCOMPARE(prices.size(), 0);
}

TOVALINT_GUI_TEST_MAIN(PriceTickerTests)
#include "priceticker_tests.moc"
