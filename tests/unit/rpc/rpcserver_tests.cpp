/*
 * Drives the RPC server over real loopback connections and checks what a client sees: status
 * lines, bodies, the Connection header and when the server hangs up. Most tests set their options
 * first, start the server through the fixture, and then send raw HTTP text with a plain client, so
 * malformed requests can be sent too. Options, shutdown flags, the mock clock and the message box
 * signal are shared with the server, so tests that change the flags put them back. Connections are
 * served on their own threads, and the tests wait on the count of those threads where the order of
 * events matters. The first two tests need no running server and exercise the peer filter and the
 * connection classes directly.
 */
#include "rpc/rpcserver.h"

#include "rpc/httpmessage.h"
#include "rpc/rpcclient.h"
#include "rpc/rpcconnection.h"
#include "rpcserverfixture.h"
#include "testutil/loopbacksocket.h"
#include "util/coreuisignals.h"
#include "util/random.h"
#include "util/shutdown.h"

#include <atomic>
#include <boost/signals2.hpp>
#include <fstream>
#include <memory>
#include <thread>

namespace {

// Asks for the help text of "stop" and does not stop anything. The id 7 must come back in the
// reply.
const char HELP_STOP_BODY[] = "{\"method\":\"help\",\"params\":[\"stop\"],\"id\":7}";

// Searching backwards from position 0 can match only at the start, so the rest of a long reply is
// not scanned.
bool StartsWith(const std::string& str, const std::string& strPrefix) { return str.rfind(strPrefix, 0) == 0; }

// The body starts after the first blank line; the 4 skips the two line ends that form it. A reply
// without a complete header gives an empty text and not an exception.
std::string BodyOf(const std::string& strReply) {
    const size_t nHead = strReply.find("\r\n\r\n");
    return nHead == std::string::npos ? std::string() : strReply.substr(nHead + 4);
}

class RpcServerTest : public RpcServerFixture {};

} // namespace

TEST(RpcServerPlainTest, PeerFilter) {
    CTempDataDir dataDir;
    using boost::asio::ip::make_address;
    const struct {
        const char* pszAddress;
        bool fDefault;     // no -rpcallowip
        bool fWithPattern; // -rpcallowip=192.168.1.* and -rpcallowip=fe80::*
    } cases[] = {
        {"127.0.0.1", true, true},
        {"127.1.2.3", true, true},
        {"::1", true, true},
        {"::ffff:127.0.0.1", true, true},
        {"::127.0.0.5", true, true},
        {"192.168.1.20", false, true},
        {"::ffff:192.168.1.20", false, true},
        {"192.168.10.1", false, false},
        {"10.0.0.1", false, false},
        {"fe80::1", false, true},
        {"::", false, false},
        {"2001:db8::1", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRpcClientAllowed(make_address(c.pszAddress)), c.fDefault) << c.pszAddress;
    mapMultiOptions["-rpcallowip"] = {"192.168.1.*", "fe80::*"};
    for (const auto& c : cases)
        EXPECT_EQ(IsRpcClientAllowed(make_address(c.pszAddress)), c.fWithPattern) << c.pszAddress;
    // ::1 with a scope is not the loopback address.
    boost::asio::ip::address_v6 scoped = boost::asio::ip::address_v6::loopback();
    scoped.scope_id(2);
    EXPECT_FALSE(IsRpcClientAllowed(scoped));
}

TEST(RpcServerPlainTest, PeerAddressTextAndConnect) {
    using boost::asio::ip::tcp;
    boost::asio::io_context io;
    // The stream type wraps each socket and needs a context for it, even though no certificate is
    // loaded into this one.
    boost::asio::ssl::context tls(boost::asio::ssl::context::sslv23);
    const struct {
        const char* pszListen;
        const char* pszText;
        int nFamily;
    } cases[] = {{"127.0.0.1", "127.0.0.1", AF_INET}, {"::1", "::1", AF_INET6}};
    for (const auto& c : cases) {
        tcp::acceptor acceptor(io);
        boost::system::error_code ec;
        // The calls that take an error code do not throw, so a machine without one of the address
        // families reports a failure for that case and goes on to the next.
        acceptor.open(tcp::endpoint(boost::asio::ip::make_address(c.pszListen), 0).protocol(), ec);
        if (!ec) acceptor.bind(tcp::endpoint(boost::asio::ip::make_address(c.pszListen), 0), ec);
        if (ec) {
            ADD_FAILURE() << "no " << c.pszListen << " here: " << ec.message();
            continue;
        }
        acceptor.listen();
        // The acceptor was bound to port 0, for which the system picks a free port, so the number
        // must be read back before anyone can connect.
        const std::string strPort = std::to_string(acceptor.local_endpoint().port());

        // The client side: the device connects through the resolver ("localhost" may try ::1 first).
        boost::asio::ssl::stream<tcp::socket> clientStream(io, tls);
        SSLIOStreamDevice<tcp> device(clientStream, false);
        // The connection succeeds before accept is called: the system completes it and keeps it in
        // the queue of the listening socket. That is why one thread can play both sides here.
        EXPECT_TRUE(device.connectToHost(c.pszListen, strPort));

        AcceptedConnectionImpl<tcp> conn(io, tls, false);
        // Accepting also fills in the peer endpoint, from which the address text is made. Before
        // this call there is no peer to name.
        acceptor.accept(conn.socket(), conn.peerEndpoint);
        EXPECT_EQ(conn.peerAddressText(), c.pszText);
        // Nothing listens there.
        const CClosedPort closed(c.nFamily);
        boost::asio::ssl::stream<tcp::socket> refusedStream(io, tls);
        SSLIOStreamDevice<tcp> refused(refusedStream, false);
        EXPECT_FALSE(refused.connectToHost(c.pszListen, std::to_string(closed.Port())));
    }
    {
        // Several endpoints of which only the last accepts: each is tried in turn, on a socket of its family.
        tcp::acceptor open(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        const CClosedPort refusing;
        const CClosedPort refusing6(AF_INET6);
        boost::asio::ssl::stream<tcp::socket> stream(io, tls);
        SSLIOStreamDevice<tcp> device(stream, false);
        EXPECT_TRUE(device.connectToFirst({tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), refusing.Port()),
                                           tcp::endpoint(boost::asio::ip::make_address("::1"), refusing6.Port()),
                                           open.local_endpoint()}));
        // The connected peer is the third endpoint, so the two refused attempts left the stream
        // usable. An empty list is a plain failure and does not throw.
        EXPECT_EQ(stream.lowest_layer().remote_endpoint(), open.local_endpoint());
        EXPECT_FALSE(device.connectToFirst({}));
    }
    boost::asio::ssl::stream<tcp::socket> stream(io, tls);
    SSLIOStreamDevice<tcp> device(stream, false);
    // A name that cannot be resolved throws, unlike a refused connection, which returns false. The
    // top-level domain "invalid" is reserved and never resolves, so the outcome does not depend on
    // the network.
    try {
        (void)device.connectToHost("host.invalid", "1");
        ADD_FAILURE() << "an unknown host resolved";
    } catch (const boost::system::system_error& e) {
        EXPECT_TRUE(StartsWith(e.what(), "resolve")) << e.what();
    }
}

TEST_F(RpcServerTest, RefusedCredentialsKeepTheServerFromListening) {
    std::vector<std::string> vMessages;
    // The handler uses local variables of the test, so it must not outlive them. The scoped
    // connection takes it off the signal at the end of the test.
    boost::signals2::scoped_connection box = coreUiSignals.ShowMessageBox.connect(
        [&](const std::string& strMessage, const std::string& strCaption, int nStyle) {
            vMessages.push_back(strMessage);
            EXPECT_EQ(strCaption, "Error");
            EXPECT_EQ(nStyle, 0x40004);
        });
    // A seeded source makes the random part of the messages repeatable. It is a local object, so
    // the saved source has to be put back before the test ends.
    CSeededRandomSource source(5);
    CRandomSource* pSaved = SetRandomSource(&source);
    const struct {
        const char* pszUser;
        const char* pszPassword;
    } cases[] = {{"alice", ""}, {"same", "same"}, {"", ""}};
    for (const auto& c : cases) {
        mapOptions["-rpcuser"] = c.pszUser;
        mapOptions["-rpcpassword"] = c.pszPassword;
        mapOptions["-server"] = "1";
        fShutdownForFailure = false;
        // Starting succeeds even with refused credentials, because it only sets the server going.
        // Whether the server came to listen is known from the wait that follows, and port 0 stands
        // for no listener.
        ASSERT_TRUE(StartRpcServer());
        EXPECT_FALSE(WaitForRpcServerStart());
        EXPECT_EQ(RpcListenPort(), 0);
        // The stop it asks for is a failed start's: the program exits with status 1.
        EXPECT_TRUE(fShutdownForFailure);
        // A failed start has to be stopped as well before the next case can start the server
        // again.
        StopRpcServer();
    }
    fShutdownForFailure = false;
    SetRandomSource(pSaved);
    // One message per case. This is an ASSERT because the lines below index into the list.
    ASSERT_EQ(vMessages.size(), 3u);
    EXPECT_TRUE(StartsWith(vMessages[0], "To use the \"-server\" option, you must set a rpcpassword"));
    EXPECT_NE(vMessages[0].find("rpcuser=tovalintrpc\nrpcpassword="), std::string::npos);
    EXPECT_NE(vMessages[0].find("alertnotify=echo %s | mail -s \"Tovalint Alert\""), std::string::npos);
    // A fresh suggestion each time.
    EXPECT_NE(vMessages[0], vMessages[1].substr(0, vMessages[0].size()));
}

TEST_F(RpcServerTest, AuthenticationAndItsFailures) {
    Start();
    {
        // No credentials: the 401 page, and the connection closes.
        CPlainClient client(nPort);
        ASSERT_TRUE(client.Send(Post(HELP_STOP_BODY, "")));
        const std::string strReply = client.ReadReply();
        EXPECT_TRUE(StartsWith(strReply, "HTTP/1.0 401 Authorization Required\r\n")) << strReply;
        EXPECT_EQ(BodyOf(strReply).size(), 296u);
        EXPECT_EQ(strReply.find("Connection:"), std::string::npos);
        EXPECT_TRUE(client.SeesClose());
    }
    // The delay that slows down password guessing applies to credentials that were tried and found
    // wrong. A request that brings none is turned away at once.
    EXPECT_TRUE(RecordedAuthWaits().empty());

    // Remembers how long the log is now, so that the searches below see only what the failed
    // attempts added.
    const size_t nLogStart = dataDir.ReadLog().size();
    // The last case has the right user and password but writes the scheme as "basic". It is
    // refused like a wrong password, so the scheme is compared with regard to case.
    const struct {
        std::string strHeader;
        size_t nWaits;
    } cases[] = {
        {AuthHeader(USER, "wrong"), 1},
        {AuthHeader("bob", PASSWORD), 1},
        {"Authorization: basic " + EncodeBase64String(std::string(USER) + ":" + PASSWORD) + "\r\n", 1},
    };
    for (const auto& c : cases) {
        // The list is emptied before each attempt, so exactly one wait of 250 milliseconds must
        // belong to this attempt.
        RecordedAuthWaits().clear();
        CPlainClient client(nPort);
        ASSERT_TRUE(client.Send(Post(HELP_STOP_BODY, c.strHeader)));
        EXPECT_TRUE(StartsWith(client.ReadReply(), "HTTP/1.0 401 ")) << c.strHeader;
        EXPECT_TRUE(client.SeesClose());
        ASSERT_EQ(RecordedAuthWaits().size(), c.nWaits);
        EXPECT_EQ(RecordedAuthWaits()[0], std::chrono::milliseconds(250));
    }
    const std::string strLog = dataDir.ReadLog(nLogStart);
    EXPECT_NE(strLog.find("ThreadRPCServer incorrect password attempt from 127.0.0.1\n"), std::string::npos);
    // Neither the configured password nor the one tried reaches the log.
    EXPECT_EQ(strLog.find(PASSWORD), std::string::npos);
    EXPECT_EQ(strLog.find("wrong"), std::string::npos);

    // The right credentials.
    CPlainClient client(nPort);
    ASSERT_TRUE(client.Send(Post(HELP_STOP_BODY)));
    const std::string strReply = client.ReadReply();
    EXPECT_TRUE(StartsWith(strReply, "HTTP/1.1 200 OK\r\n")) << strReply;
    // The line break of the help text appears as a backslash and an n, because the text is a JSON
    // string inside the reply.
    EXPECT_TRUE(StartsWith(BodyOf(strReply), "{\"result\":\"stop <detach>\\n")) << strReply;
    EXPECT_NE(BodyOf(strReply).find("\"error\":null,\"id\":7}\n"), std::string::npos);

    // Of a request only its method is logged: parameters can carry passphrases.
    const size_t nBefore = dataDir.ReadLog().size();
    CPlainClient passphrase(nPort);
    ASSERT_TRUE(passphrase.Send(Post("{\"method\":\"walletpassphrase\",\"params\":[\"hunter2-secret\",10],\"id\":1}")));
    (void)passphrase.ReadReply();
    // The log is read only after the reply has arrived, so the request has been handled by then.
    // Whether the command itself succeeded does not matter here.
    const std::string strRequestLog = dataDir.ReadLog(nBefore);
    EXPECT_NE(strRequestLog.find("ThreadRPCServer method=walletpassphrase\n"), std::string::npos) << strRequestLog;
    EXPECT_EQ(strRequestLog.find("hunter2-secret"), std::string::npos);
}

TEST_F(RpcServerTest, LongPasswordFailsWithoutWaiting) {
    // The password has exactly the length from which wrong attempts are no longer delayed, so this
    // tests the limit itself. The attempt differs from it by one added character and is still
    // refused.
    const std::string strLong(RPC_SLOW_AUTH_PASSWORD_LENGTH, 'p');
    // Has to be set before the server starts.
    mapOptions["-rpcpassword"] = strLong;
    Start();
    CPlainClient client(nPort);
    ASSERT_TRUE(client.Send(Post(HELP_STOP_BODY, AuthHeader(USER, strLong + "x"))));
    EXPECT_TRUE(StartsWith(client.ReadReply(), "HTTP/1.0 401 "));
    EXPECT_TRUE(RecordedAuthWaits().empty());
}

TEST_F(RpcServerTest, KeepAliveByProtocolAndErrors) {
    Start();
    {
        // HTTP/1.1 without a Connection header: several requests on one connection.
        CPlainClient client(nPort);
        // The loop would fail on its second round if the server closed after a reply, as the same
        // connection is used throughout.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(client.Send(Post(HELP_STOP_BODY)));
            const std::string strReply = client.ReadReply();
            EXPECT_TRUE(StartsWith(strReply, "HTTP/1.1 200 OK\r\n")) << strReply;
            EXPECT_NE(strReply.find("Connection: keep-alive\r\n"), std::string::npos);
        }
        // A request ending in an error closes the connection despite keep-alive.
        ASSERT_TRUE(client.Send(Post("{\"method\":\"nosuchcommand\",\"id\":1}")));
        const std::string strReply = client.ReadReply();
        EXPECT_TRUE(StartsWith(strReply, "HTTP/1.1 404 Not Found\r\n")) << strReply;
        EXPECT_NE(strReply.find("Connection: close\r\n"), std::string::npos);
        // -32601 is the JSON-RPC code for an unknown method; it goes together with the HTTP status
        // 404.
        EXPECT_NE(strReply.find("\"code\":-32601"), std::string::npos);
        EXPECT_TRUE(client.SeesClose());
    }
    // The default depends on the protocol version: HTTP/1.0 closes unless told otherwise, while
    // HTTP/1.1 stays open until a close is asked for.
    const struct {
        const char* pszProtocol;
        const char* pszConnection; // header sent, or null
        const char* pszAnswered;
    } cases[] = {
        {"HTTP/1.0", nullptr, "close"},
        {"HTTP/1.1", "close", "close"},
    };
    for (const auto& c : cases) {
        CPlainClient client(nPort);
        // Headers passed to Post take the place of its default ones, so the credentials have to be
        // added here by hand.
        const std::string strHeaders =
            AuthHeader() + (c.pszConnection ? std::string("Connection: ") + c.pszConnection + "\r\n" : "");
        ASSERT_TRUE(client.Send(Post(HELP_STOP_BODY, strHeaders, c.pszProtocol)));
        const std::string strReply = client.ReadReply();
        EXPECT_NE(strReply.find(std::string("Connection: ") + c.pszAnswered + "\r\n"), std::string::npos) << strReply;
        EXPECT_TRUE(client.SeesClose()) << c.pszProtocol;
    }
    {
        // A malformed request line is never answered.
        CPlainClient client(nPort);
        // HTTP methods are case-sensitive, so "post" is not a valid method. The client sees the
        // connection close without any error page.
        ASSERT_TRUE(client.Send("post / HTTP/1.1\r\n\r\n"));
        EXPECT_TRUE(client.SeesClose());
    }
    {
        // "stop" answers before the node goes down.
        CPlainClient client(nPort);
        // Comes last in this test, because the server is going down afterwards.
        ASSERT_TRUE(client.Send(Post("{\"method\":\"stop\",\"params\":[],\"id\":1}")));
        EXPECT_EQ(BodyOf(client.ReadReply()), "{\"result\":\"Tovalint server stopping\",\"error\":null,\"id\":1}\n");
    }
}

TEST_F(RpcServerTest, StopFromACommandDoesNotWaitForItself) {
    fShutdownForFailure = false;
    Start();
    // A front end that stops the server as soon as "stop" asks for shutdown, on the connection's own thread.
    std::atomic<bool> fStopped{false};
    // The stop runs on one of the very threads that a stop normally waits for. If it waited for
    // its own thread, it would never return and the client would never get its reply.
    boost::signals2::scoped_connection quit = coreUiSignals.RequestQuit.connect([&] {
        StopRpcServer();
        fStopped = true;
    });
    // A second connection, kept alive and idle, shows that a stop from within a command also
    // closes the connections of other clients.
    CPlainClient idle(nPort);
    ASSERT_TRUE(idle.Send(Post(HELP_STOP_BODY)));
    ASSERT_TRUE(StartsWith(idle.ReadReply(), "HTTP/1.1 200 OK"));
    CPlainClient client(nPort);
    ASSERT_TRUE(client.Send(Post("{\"method\":\"stop\",\"params\":[],\"id\":1}")));
    EXPECT_EQ(BodyOf(client.ReadReply()), "{\"result\":\"Tovalint server stopping\",\"error\":null,\"id\":1}\n");
    // Can be checked without waiting only because the quit handler has run by the time the reply
    // arrives.
    EXPECT_TRUE(fStopped);
    EXPECT_FALSE(fShutdownForFailure); // the user's stop is no failure
    EXPECT_TRUE(client.SeesClose());
    EXPECT_TRUE(idle.SeesClose());
    // The stop did not wait for the thread it ran on, so that thread may still be finishing. The
    // test must not end while it could still use the handler and the fixture.
    while (RpcConnectionThreadsRunning() != 0)
        std::this_thread::yield();
}

TEST_F(RpcServerTest, HostileRequestsAreRefusedEarly) {
    Start();
    std::string strManyHeaders;
    // Counting up to and including the limit gives one line too many, even before the
    // Authorization line is added.
    for (size_t i = 0; i <= MAX_HTTP_HEADER_LINES; ++i)
        strManyHeaders += "X-" + std::to_string(i) + ": v\r\n";
    // The overlong request line is refused before any credentials are seen. The last length is 32
    // * 1024 * 1024 + 1 = 33,554,433, one byte over 32 MiB; its body is left unread, so the
    // request fails to parse although {} is valid JSON.
    const struct {
        std::string strRequest;
        const char* pszReplyStart;
        const char* pszMessage;
    } cases[] = {
        {"POST /" + std::string(MAX_HTTP_LINE_LENGTH, 'a') + " HTTP/1.1\r\n", "HTTP/1.1 400 Bad Request\r\n",
         "Request line or header line too long"},
        {"POST / HTTP/1.1\r\n" + AuthHeader() + "X: " + std::string(MAX_HTTP_LINE_LENGTH, 'a') + "\r\n\r\n",
         "HTTP/1.1 400 Bad Request\r\n", "Request line or header line too long"},
        {"POST / HTTP/1.1\r\n" + AuthHeader() + strManyHeaders + "\r\n", "HTTP/1.1 400 Bad Request\r\n",
         "Too many header lines"},
        // 30 MB announced without credentials: refused before the body, of which nothing is sent.
        {"POST / HTTP/1.1\r\nContent-Length: 30000000\r\n\r\n", "HTTP/1.0 401 ", ""},
        // An announced length beyond the limit is not read either: a parse error, and the connection closes.
        {"POST / HTTP/1.1\r\nContent-Length: 33554433\r\n" + AuthHeader() + "\r\n{}",
         "HTTP/1.1 500 Internal Server Error\r\n", "Parse error"},
    };
    for (const auto& c : cases) {
        CPlainClient client(nPort);
        (void)client.Send(c.strRequest); // the server may close before it has taken every byte
        // Read even if the send was cut short, since the refusal may have been sent before the
        // whole request was taken.
        const std::string strReply = client.ReadReply();
        EXPECT_TRUE(StartsWith(strReply, c.pszReplyStart)) << strReply.substr(0, 200);
        EXPECT_NE(strReply.find(c.pszMessage), std::string::npos) << strReply.substr(0, 200);
        EXPECT_TRUE(client.SeesClose());
    }
}

TEST_F(RpcServerTest, ConnectionLimit) {
    Start();
    std::vector<std::unique_ptr<CPlainClient>> vClients;
    for (size_t i = 0; i < MAX_RPC_CONNECTIONS; ++i) {
        // The clients are kept in the list because destroying one would close its connection and
        // free its slot.
        vClients.push_back(std::make_unique<CPlainClient>(nPort));
        ASSERT_TRUE(vClients.back()->Connected());
    }
    ASSERT_TRUE(vClients[0]->Send(Post(HELP_STOP_BODY)));
    EXPECT_TRUE(StartsWith(vClients[0]->ReadReply(), "HTTP/1.1 200 OK"));
    // The listener accepts in arrival order: the clients above hold every slot when this one is accepted.
    CPlainClient refused(nPort);
    // The refused client sends nothing: the server answers as soon as it has accepted the
    // connection, without waiting for a request.
    const std::string strReply = refused.ReadReply();
    EXPECT_TRUE(StartsWith(strReply, "HTTP/1.1 503 ")) << strReply;
    EXPECT_NE(strReply.find("Too many connections"), std::string::npos);
    EXPECT_TRUE(refused.SeesClose());

    // A slot that frees up serves the next client.
    ASSERT_TRUE(vClients[0]->Send(Post(HELP_STOP_BODY, AuthHeader() + "Connection: close\r\n")));
    (void)vClients[0]->ReadReply();
    EXPECT_TRUE(vClients[0]->SeesClose());
    // The client can see its connection close before the thread behind it has ended and been taken
    // off the count. Connecting at once could still meet a full server.
    while (RpcConnectionThreadsRunning() >= MAX_RPC_CONNECTIONS)
        std::this_thread::yield();
    CPlainClient next(nPort);
    ASSERT_TRUE(next.Send(Post(HELP_STOP_BODY)));
    EXPECT_TRUE(StartsWith(next.ReadReply(), "HTTP/1.1 200 OK"));
}

TEST_F(RpcServerTest, IdleConnectionTimesOut) {
    Start();
    CPlainClient client(nPort);
    ASSERT_TRUE(client.Send(Post(HELP_STOP_BODY)));
    ASSERT_TRUE(StartsWith(client.ReadReply(), "HTTP/1.1 200 OK"));
    // Kept alive, idle: closed once its time on the runtime clock is up.
    SetMockTime(MOCK_TIME + RPC_IO_TIMEOUT_MILLIS / 1000 + 1);
    // The clock was moved one second past the time limit, so the close comes without any real
    // waiting.
    EXPECT_TRUE(client.SeesClose());

    // So is a client that never finishes its request.
    while (RpcConnectionThreadsRunning() != 0)
        std::this_thread::yield();
    CPlainClient slow(nPort);
    // Announces a body of 100 bytes and sends one, so the server is left waiting in the middle of
    // a request.
    ASSERT_TRUE(slow.Send("POST / HTTP/1.1\r\nContent-Length: 100\r\n" + AuthHeader() + "\r\n{"));
    // The connection must be in the hands of its thread before the clock moves. A connection taken
    // up after the jump would count its time from the new clock and not run out.
    while (RpcConnectionThreadsRunning() == 0)
        std::this_thread::yield();
    // The clock already stands at the limit plus 1 second. Another limit plus 1 second gives twice
    // the limit plus 2, which is again one second past the end.
    SetMockTime(MOCK_TIME + 2 * (RPC_IO_TIMEOUT_MILLIS / 1000) + 2);
    EXPECT_TRUE(slow.SeesClose());
}

TEST_F(RpcServerTest, ShutdownDoesNotWaitForIdleClients) {
    Start();
    CPlainClient idle(nPort);
    ASSERT_TRUE(idle.Send(Post(HELP_STOP_BODY)));
    ASSERT_TRUE(StartsWith(idle.ReadReply(), "HTTP/1.1 200 OK"));
    CPlainClient silent(nPort); // connected, has not said a word
    ASSERT_TRUE(silent.Connected());
    // Waits until both connections have their threads. Otherwise the stop could come before the
    // silent client was accepted, and that case would go untested.
    while (RpcConnectionThreadsRunning() < 2)
        std::this_thread::yield();

    fNodeShutdown = true;
    StopRpcServer();
    // When called from outside the connection threads, the stop returns only after they have
    // ended, so no waiting loop is needed here.
    EXPECT_EQ(RpcConnectionThreadsRunning(), 0u);
    EXPECT_TRUE(idle.SeesClose());
    EXPECT_TRUE(silent.SeesClose());
    // Nothing listens any more.
    CPlainClient late(nPort);
    EXPECT_FALSE(late.Connected());
    // Has to be cleared before the server is started again below.
    fNodeShutdown = false;

    // And it starts again; of -rpcport only the low 16 bits count (here 0: a port of the system's choice).
    mapOptions["-rpcport"] = "65536";
    Start();
    CPlainClient again(nPort);
    ASSERT_TRUE(again.Send(Post(HELP_STOP_BODY)));
    EXPECT_TRUE(StartsWith(again.ReadReply(), "HTTP/1.1 200 OK"));
}

TEST_F(RpcServerTest, ListensOnIpv6Loopback) {
    Start();
    // Uses the same port number as the IPv4 clients, so the server must listen on both loopback
    // addresses under one port.
    CPlainClient client(nPort, "::1", AF_INET6);
    if (!client.Connected()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    ASSERT_TRUE(client.Send(Post(HELP_STOP_BODY)));
    EXPECT_TRUE(StartsWith(client.ReadReply(), "HTTP/1.1 200 OK"));
}

// A loopback port whose other family's address is taken: the server listens on the free one, and says which
// listener failed and why in a warning box (which the console handler logs and writes to standard error): the
// user would otherwise only see tovalint-cli fail to connect.
TEST_F(RpcServerTest, ListenerThatFailsBesideOneThatListensIsReported) {
    const struct {
        int nTakenFamily;
        const char* pszFreeAddress;
        int nFreeFamily;
        const char* pszError;
    } cases[] = {
        {AF_INET, "::1", AF_INET6, "An error occurred while setting up the RPC port %u for listening on IPv4: "},
        {AF_INET6, "127.0.0.1", AF_INET,
         "An error occurred while setting up the RPC port %u for listening on IPv6, falling back to IPv4: "},
    };
    for (const auto& c : cases) {
        CService taken;
        int fdTaken = -1;
        try {
            // Holds the port on one address family only. The server is then told to use that port,
            // so one of its listeners must fail and the other can succeed. A machine that lacks
            // either family skips the test.
            fdTaken = BindLoopbackSocket(taken, 1, c.nTakenFamily);
        } catch (const std::runtime_error&) {
            GTEST_SKIP() << "no loopback address of both families on this machine";
        }
        std::vector<std::pair<std::string, int>> vBoxes;
        // Connected anew for each case and declared after the list it fills, so it is disconnected
        // before that list is destroyed.
        boost::signals2::scoped_connection box =
            coreUiSignals.ShowMessageBox.connect([&](const std::string& strMessage, const std::string&, int nStyle) {
                vBoxes.emplace_back(strMessage, nStyle);
            });
        mapOptions["-rpcport"] = std::to_string(taken.Port());
        ASSERT_TRUE(StartRpcServer());
        ASSERT_TRUE(WaitForRpcServerStart());
        {
            CPlainClient client(taken.Port(), c.pszFreeAddress, c.nFreeFamily);
            ASSERT_TRUE(client.Connected());
            ASSERT_TRUE(client.Send(Post(HELP_STOP_BODY)));
            EXPECT_TRUE(StartsWith(client.ReadReply(), "HTTP/1.1 200 OK"));
        }
        StopRpcServer();
        // The socket is kept until the server has stopped; closed any earlier, it could have let
        // the second listener succeed.
        close(fdTaken);
        char szExpected[200];
        // Puts the port number into the expected text. The reason that follows it in the message
        // is the wording of the system for an address in use.
        std::snprintf(szExpected, sizeof(szExpected), c.pszError, unsigned(taken.Port()));
        ASSERT_EQ(vBoxes.size(), 1u) << c.pszError;
        EXPECT_EQ(vBoxes[0].first, std::string(szExpected) + "Address already in use");
        EXPECT_EQ(vBoxes[0].second, 0x40104) << "a warning: the node runs on";
        EXPECT_FALSE(fNodeShutdown) << "a warning asks for no shutdown";
    }
}

TEST_F(RpcServerTest, Tls) {
    // The files have to exist before the start, because the server loads them then. They are
    // written under the names it looks for in the data directory when no other is given.
    WriteSelfSignedCertificate(dataDir.Path() / "server.cert", dataDir.Path() / "server.pem");
    mapOptions["-rpcssl"] = "1";
    Start();
    {
        // A plain client gets nothing: the server's handshake fails on its first read.
        CPlainClient plain(nPort);
        ASSERT_TRUE(plain.Send(Post(HELP_STOP_BODY)));
        EXPECT_TRUE(plain.SeesClose());
    }
    // The command-line client over TLS.
    mapOptions["-rpcport"] = std::to_string(nPort);
    testing::internal::CaptureStdout();
    const char* argv[] = {"tovalint-cli", "help", "stop"};
    EXPECT_EQ(CommandLineRPC(3, argv), 0);
    // The client prints a string result as bare text, so the line break is a real one here and not
    // the escaped form seen in the raw replies.
    EXPECT_TRUE(StartsWith(testing::internal::GetCapturedStdout(), "stop <detach>\n"));
}

TEST_F(RpcServerTest, TlsFiles) {
    mapOptions["-rpcssl"] = "1";
    {
        // Missing files are logged and the server runs (its handshakes then fail).
        const size_t nLogStart = dataDir.ReadLog().size();
        // The start succeeds although both files are missing; the log is the only sign of it until
        // a client connects.
        Start();
        const std::string strLog = dataDir.ReadLog(nLogStart);
        EXPECT_NE(strLog.find("ThreadRPCServer ERROR: missing server certificate file " +
                              (dataDir.Path() / "server.cert").string()),
                  std::string::npos);
        EXPECT_NE(strLog.find("ThreadRPCServer ERROR: missing server private key file"), std::string::npos);
        StopRpcServer();
    }
    // A certificate file that is not one: reported, and the server does not start; the process goes on.
    std::ofstream(dataDir.Path() / "server.cert") << "not a certificate\n";
    // The file stream above is a temporary that closes at the end of its statement, so the text is
    // on disk before the server reads it.
    testing::internal::CaptureStderr();
    // As with refused credentials, the start itself returns true and the failure shows in the
    // wait. The stop is still needed afterwards.
    ASSERT_TRUE(StartRpcServer());
    EXPECT_FALSE(WaitForRpcServerStart());
    StopRpcServer();
    const std::string strReport = testing::internal::GetCapturedStderr();
    // The report names the Asio call that failed, which tells a file that cannot be used from one
    // that is missing.
    EXPECT_NE(strReport.find("use_certificate_chain_file"), std::string::npos) << strReport;
    EXPECT_NE(strReport.find("ThreadRPCServer()"), std::string::npos) << strReport;
}
