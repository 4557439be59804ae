#include "rpc/rpcserver.h"

#include "rpc/httpmessage.h"
#include "rpc/httpreply.h"
#include "rpc/rpcauth.h"
#include "rpc/rpcconnection.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcprotocol.h"
#include "script/base58.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/random.h"
#include "util/shutdown.h"
#include "util/strencodings.h"
#include "util/testnet.h"
#include "util/threads.h"
#include "util/time.h"

#include <atomic>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using boost::asio::ip::tcp;
typedef AcceptedConnectionImpl<tcp> TcpConnection;

constexpr int HTTP_SERVICE_UNAVAILABLE = 503;
constexpr char DEFAULT_RPC_CIPHERS[] = "TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!AH:!3DES:@STRENGTH";

// What a connection thread owns: the connection, and shares of the I/O service and TLS context its socket and
// TLS state belong to, which must outlive it even when the listener has gone.
struct CServedConnection {
    std::shared_ptr<boost::asio::io_context> io;
    std::shared_ptr<boost::asio::ssl::context> tls;
    std::unique_ptr<AcceptedConnection> conn;
    ~CServedConnection() { conn.reset(); }
};

// The listener's state, published for StopRpcServer and the tests.
enum class ListenerState { Stopped, Starting, Listening, Failed };

struct CLiveConnection {
    int64_t nDeadlineMillis; // 0: none (a command runs)
    bool fWaiting;           // reading a request: shutdown may close it at once
};

std::mutex cs_rpcListener;
std::condition_variable cvListener;
ListenerState listenerState = ListenerState::Stopped;
bool fListenerThreadRunning = false;
std::shared_ptr<boost::asio::io_context> pListenerIo;
uint16_t nListenPort = 0;

// Set by StopRpcServer; like fNodeShutdown it ends the listener's loop and every request loop.
std::atomic<bool> fRpcStopping{false};

// Live connections and the connection threads that have not finished; guards both.
std::mutex cs_rpcHandlers;
std::condition_variable cvHandlers;
std::map<AcceptedConnection*, CLiveConnection> mapLiveConnections;
size_t nHandlerThreads = 0;

// Set on connection threads, so that a stop asked for by a command does not wait for its own thread.
thread_local bool fOnConnectionThread = false;

bool IsRpcStopping() { return fNodeShutdown.load() || fRpcStopping.load(); }

// Takes a slot for the connection; false when every slot is taken or the server stops.
bool RegisterConnection(AcceptedConnection* pconn) {
    std::lock_guard<std::mutex> lock(cs_rpcHandlers);
    if (IsRpcStopping() || mapLiveConnections.size() >= MAX_RPC_CONNECTIONS) return false;
    mapLiveConnections[pconn] = CLiveConnection{GetTimeMillisecs() + RPC_IO_TIMEOUT_MILLIS, true};
    ++nHandlerThreads;
    return true;
}

void SetConnectionPhase(AcceptedConnection* pconn, bool fWaiting, bool fDeadline) {
    std::lock_guard<std::mutex> lock(cs_rpcHandlers);
    auto it = mapLiveConnections.find(pconn);
    if (it == mapLiveConnections.end()) return;
    it->second.fWaiting = fWaiting;
    if (!fWaiting) it->second.nDeadlineMillis = fDeadline ? GetTimeMillisecs() + RPC_IO_TIMEOUT_MILLIS : 0;
}

// Before the socket closes: from here on nobody shuts it down from outside, so its descriptor may be reused.
void ForgetConnection(AcceptedConnection* pconn) {
    std::lock_guard<std::mutex> lock(cs_rpcHandlers);
    mapLiveConnections.erase(pconn);
}

void ConnectionThreadFinished() {
    std::lock_guard<std::mutex> lock(cs_rpcHandlers);
    --nHandlerThreads;
    cvHandlers.notify_all();
}

// Shuts the sockets of the connections past their time, and with fIdleToo those waiting for a request.
void AbortConnections(bool fIdleToo) {
    const int64_t nNow = GetTimeMillisecs();
    std::lock_guard<std::mutex> lock(cs_rpcHandlers);
    for (auto& [pconn, live] : mapLiveConnections) {
        const bool fLate = live.nDeadlineMillis != 0 && nNow > live.nDeadlineMillis;
        if (fLate || (fIdleToo && live.fWaiting)) pconn->abortSocket();
    }
}

void WriteAndFlush(AcceptedConnection& conn, const std::string& strReply) {
    SetConnectionPhase(&conn, false, true);
    conn.writeWhole(strReply);
}

std::string RefusalReply(int nStatus, const std::string& strMessage) {
    return BuildHttpReply(nStatus, WriteRpcReply(JsonValue(), MakeRpcError(RpcInvalidRequest, strMessage), JsonValue()),
                          false);
}

// The request loop of one connection; true when it ended after a reply that worked (the stream is then closed
// properly rather than dropped).
bool ServeRequests(AcceptedConnection& conn) {
    std::iostream& stream = conn.ioStream();
    while (true) {
        SetConnectionPhase(&conn, true, true);
        int nProtoMinor = 0;
        std::string strMethod;
        std::string strPath;
        HttpReadError error;
        if (!ParseHttpRequestLine(stream, nProtoMinor, strMethod, strPath, error)) {
            if (error != HttpReadError::None)
                WriteAndFlush(conn, RefusalReply(HTTP_BAD_REQUEST, HttpReadErrorText(error)));
            return false;
        }
        HttpHeaderMap mapHeaders;
        int64_t nContentLength = 0;
        error = ReadHttpHeaders(stream, mapHeaders, nProtoMinor, nContentLength);
        if (error != HttpReadError::None) {
            WriteAndFlush(conn, RefusalReply(HTTP_BAD_REQUEST, HttpReadErrorText(error)));
            return false;
        }

        // Before the body: an unauthenticated client gets nothing read on its behalf.
        if (mapHeaders.count("authorization") == 0) {
            WriteAndFlush(conn, BuildHttpReply(HTTP_UNAUTHORIZED, "", false));
            return false;
        }
        if (!CheckBasicAuth(mapHeaders)) {
            DebugLogPrintf("ThreadRPCServer incorrect password attempt from %s\n", conn.peerAddressText().c_str());
            if (GetOptionString("-rpcpassword", "").size() < RPC_SLOW_AUTH_PASSWORD_LENGTH) WaitAfterFailedRpcAuth();
            WriteAndFlush(conn, BuildHttpReply(HTTP_UNAUTHORIZED, "", false));
            return false;
        }

        // A refused length leaves the body empty; the dispatch answers that with a parse error, which closes the
        // connection before its unread bytes could be taken for a request.
        std::string strBody;
        if (IsHttpBodyLengthAccepted(nContentLength) && nContentLength > 0)
            ReadHttpBody(stream, nContentLength, strBody);
        if (!stream) return false;

        SetConnectionPhase(&conn, false, false);
        const RpcBodyAnswer answer = AnswerRpcRequestBody(strBody);
        const bool fKeepAlive = !answer.fErrorReply && mapHeaders["connection"] != "close";
        WriteAndFlush(conn, BuildHttpReply(answer.nHttpStatus, answer.strReplyBody, fKeepAlive));
        if (!stream) return false;
        if (!fKeepAlive || IsRpcStopping()) return !answer.fErrorReply;
    }
}

void StartRpcAccept(const std::shared_ptr<tcp::acceptor>& acceptor,
                    const std::shared_ptr<boost::asio::ssl::context>& tls, bool fUseTls);

void OnRpcAccept(const std::shared_ptr<tcp::acceptor>& acceptor, const std::shared_ptr<boost::asio::ssl::context>& tls,
                 bool fUseTls, const std::shared_ptr<CServedConnection>& served, const boost::system::error_code& ec) {
    // One accept always stays pending while the server runs, whatever becomes of this connection.
    if (ec != boost::asio::error::operation_aborted && acceptor->is_open()) StartRpcAccept(acceptor, tls, fUseTls);
    if (ec) return;

    TcpConnection& conn = static_cast<TcpConnection&>(*served->conn);
    SetNoDelay(conn.socket());
    if (!IsRpcClientAllowed(conn.peerEndpoint.address())) {
        // With TLS nothing is written: no handshake is spent on a refused peer.
        if (!fUseTls) {
            conn.ioStream() << BuildHttpReply(HTTP_FORBIDDEN, "", false);
            conn.ioStream().flush();
        }
        return;
    }
    if (!RegisterConnection(&conn)) {
        if (!fUseTls) {
            conn.ioStream() << RefusalReply(HTTP_SERVICE_UNAVAILABLE, "Too many connections");
            conn.ioStream().flush();
        }
        return;
    }
    CServedConnection* pserved = new CServedConnection{served->io, served->tls, std::move(served->conn)};
    if (!StartDetachedThread(&ServeRpcConnection, pserved)) {
        DebugLogPrintf("Failed to create RPC server client thread\n");
        ForgetConnection(pserved->conn.get());
        delete pserved;
        ConnectionThreadFinished();
    }
}

void StartRpcAccept(const std::shared_ptr<tcp::acceptor>& acceptor,
                    const std::shared_ptr<boost::asio::ssl::context>& tls, bool fUseTls) {
    // The I/O service is reached through the listener's share, so that connections keep it alive.
    std::shared_ptr<boost::asio::io_context> io;
    {
        std::lock_guard<std::mutex> lock(cs_rpcListener);
        io = pListenerIo;
    }
    if (!io) return;
    auto served = std::make_shared<CServedConnection>();
    served->io = io;
    served->tls = tls;
    auto conn = std::make_unique<TcpConnection>(*io, *tls, fUseTls);
    TcpConnection& rconn = *conn;
    served->conn = std::move(conn);
    acceptor->async_accept(rconn.socket(), rconn.peerEndpoint,
                           [acceptor, tls, fUseTls, served](const boost::system::error_code& ec) {
                               OnRpcAccept(acceptor, tls, fUseTls, served, ec);
                           });
}

void PublishListenerState(ListenerState state, uint16_t nPort = 0) {
    std::lock_guard<std::mutex> lock(cs_rpcListener);
    listenerState = state;
    nListenPort = nPort;
    cvListener.notify_all();
}

void ShowStartError(const std::string& strMessage) {
    coreUiSignals.ShowMessageBox(strMessage, TranslateText("Error"), MSGBOX_STARTUP_ERROR);
    // A node asked to serve that cannot serve has failed its start, although it stops in order.
    RequestShutdownForFailure();
    PublishListenerState(ListenerState::Failed);
}

std::string CredentialsMessage() {
    unsigned char rand_pwd[32];
    GetRandomBytes(rand_pwd, sizeof(rand_pwd));
    const std::string strSuggested = EncodeBase58(rand_pwd);
    std::string strWhat = "To use tovalintd";
    if (mapOptions.count("-server"))
        strWhat = FormatStringFromString(TranslateText("To use the %s option"), "\"-server\"");
    else if (mapOptions.count("-daemon"))
        strWhat = FormatStringFromString(TranslateText("To use the %s option"), "\"-daemon\"");
    return FormatStringFromString(
        TranslateText("%s, you must set a rpcpassword in the configuration file:\n %s\n"
                      "It is recommended you use the following random password:\n"
                      "rpcuser=tovalintrpc\n"
                      "rpcpassword=%s\n"
                      "(you do not need to remember this password)\n"
                      "The username and password MUST NOT be the same.\n"
                      "If the file does not exist, create it with owner-readable-only file permissions.\n"
                      "It is also recommended to set alertnotify so you are notified of problems;\n"
                      "for example: alertnotify=echo %%s | mail -s \"Tovalint Alert\" admin@example.com\n"),
        strWhat.c_str(), GetConfigFilePath().string().c_str(), strSuggested.c_str());
}

boost::filesystem::path DataDirectoryPath(const std::string& strOption, const char* pszDefault) {
    boost::filesystem::path path(GetOptionString(strOption, pszDefault));
    if (!path.is_absolute()) path = GetDataDirectory() / path;
    return path;
}

void ConfigureTls(boost::asio::ssl::context& tls) {
    tls.set_options(boost::asio::ssl::context::no_sslv2);
    const boost::filesystem::path pathCert = DataDirectoryPath("-rpcsslcertificatechainfile", "server.cert");
    boost::system::error_code ecExists;
    if (boost::filesystem::exists(pathCert, ecExists))
        tls.use_certificate_chain_file(pathCert.string());
    else
        DebugLogPrintf("ThreadRPCServer ERROR: missing server certificate file %s\n", pathCert.string().c_str());
    const boost::filesystem::path pathKey = DataDirectoryPath("-rpcsslprivatekeyfile", "server.pem");
    if (boost::filesystem::exists(pathKey, ecExists))
        tls.use_private_key_file(pathKey.string(), boost::asio::ssl::context::pem);
    else
        DebugLogPrintf("ThreadRPCServer ERROR: missing server private key file %s\n", pathKey.string().c_str());
    const std::string strCiphers = GetOptionString("-rpcsslciphers", DEFAULT_RPC_CIPHERS);
    // A list that OpenSSL refuses leaves its defaults in place.
    (void)SSL_CTX_set_cipher_list(tls.native_handle(), strCiphers.c_str());
}

// Opens, binds and starts listening; throws boost::system::system_error.
std::shared_ptr<tcp::acceptor> Listen(boost::asio::io_context& io, const tcp::endpoint& endpoint, bool fV6Only,
                                      bool& fV6OnlyFailed) {
    auto acceptor = std::make_shared<tcp::acceptor>(io);
    acceptor->open(endpoint.protocol());
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    if (endpoint.address().is_v6()) {
        boost::system::error_code ec;
        acceptor->set_option(boost::asio::ip::v6_only(fV6Only), ec);
        fV6OnlyFailed = bool(ec);
    }
    acceptor->bind(endpoint);
    acceptor->listen(boost::asio::socket_base::max_listen_connections);
    return acceptor;
}

struct CListenResult {
    std::vector<std::shared_ptr<tcp::acceptor>> vAcceptors;
    uint16_t nPort = 0;
    bool fV4Failed = false; // the IPv4 attempt was made and failed
    // Every listener that failed, and why, in the order they were tried; the last one is the start error when
    // none listens.
    std::vector<std::string> vErrors;
};

// How often a port of the system's choice is drawn again.
constexpr int MAX_ANY_PORT_TRIES = 8;

// The IPv6 attempt, then the IPv4 one where it is needed; the acceptors listen but accept nothing yet.
CListenResult ListenOnPort(boost::asio::io_context& io, bool fLoopback, uint16_t nPort) {
    CListenResult result;
    result.nPort = nPort;
    bool fV6OnlyFailed = false;
    try {
        const auto address = fLoopback ? boost::asio::ip::address(boost::asio::ip::address_v6::loopback())
                                       : boost::asio::ip::address(boost::asio::ip::address_v6::any());
        auto acceptor = Listen(io, tcp::endpoint(address, nPort), fLoopback, fV6OnlyFailed);
        result.nPort = acceptor->local_endpoint().port();
        result.vAcceptors.push_back(acceptor);
    } catch (const boost::system::system_error& e) {
        result.vErrors.push_back(FormatStringFromString(
            TranslateText("An error occurred while setting up the RPC port %u for listening on IPv6, falling back to "
                          "IPv4: %s"),
            unsigned(nPort), e.code().message().c_str()));
    }
    if (result.vAcceptors.empty() || fLoopback || fV6OnlyFailed) {
        try {
            const auto address = fLoopback ? boost::asio::ip::address(boost::asio::ip::address_v4::loopback())
                                           : boost::asio::ip::address(boost::asio::ip::address_v4::any());
            bool fIgnored = false;
            auto acceptor = Listen(io, tcp::endpoint(address, result.nPort), false, fIgnored);
            result.nPort = acceptor->local_endpoint().port();
            result.vAcceptors.push_back(acceptor);
        } catch (const boost::system::system_error& e) {
            result.fV4Failed = true;
            result.vErrors.push_back(FormatStringFromString(
                TranslateText("An error occurred while setting up the RPC port %u for listening on IPv4: %s"),
                unsigned(result.nPort), e.code().message().c_str()));
        }
    }
    return result;
}

void ArmDeadlineCheck(boost::asio::steady_timer& timer) {
    timer.expires_after(std::chrono::milliseconds(RPC_DEADLINE_CHECK_MILLIS));
    timer.async_wait([&timer](const boost::system::error_code& ec) {
        if (ec) return;
        AbortConnections(false);
        ArmDeadlineCheck(timer);
    });
}

} // namespace

bool IsRpcClientAllowed(const boost::asio::ip::address& addressIn) {
    boost::asio::ip::address address = addressIn;
    if (address.is_v6()) {
        const boost::asio::ip::address_v6 v6 = address.to_v6();
        const bool fCompatible = v6.is_v4_compatible() && !v6.is_unspecified() && !v6.is_loopback();
        if (v6.is_v4_mapped() || fCompatible) {
            const auto bytes = v6.to_bytes();
            address = boost::asio::ip::address_v4(
                boost::asio::ip::address_v4::bytes_type{bytes[12], bytes[13], bytes[14], bytes[15]});
        }
    }
    if (address.is_v4() && (address.to_v4().to_uint() >> 24) == 127) return true;
    if (address.is_v6() && address.to_v6() == boost::asio::ip::address_v6::loopback()) return true;

    std::string strAddress;
    if (address.is_v4()) {
        strAddress = address.to_v4().to_string();
    } else {
        boost::asio::ip::address_v6 v6 = address.to_v6();
        const unsigned long nScope = v6.scope_id();
        v6.scope_id(0);
        strAddress = v6.to_string();
        if (nScope != 0) strAddress += "%" + std::to_string(nScope);
    }
    auto it = mapMultiOptions.find("-rpcallowip");
    if (it == mapMultiOptions.end()) return false;
    for (const std::string& strAllow : it->second)
        if (MatchWildcard(strAddress, strAllow)) return true;
    return false;
}

void RunRpcServer() {
    DebugLogPrintf("ThreadRPCServer started\n");
    const std::string strUser = GetOptionString("-rpcuser", "");
    const std::string strPassword = GetOptionString("-rpcpassword", "");
    strRpcAuthPair = strUser + ":" + strPassword;
    if (IsRpcPasswordRefused(strUser, strPassword)) {
        ShowStartError(CredentialsMessage());
        return;
    }

    const bool fUseTls = GetOptionBool("-rpcssl", false);
    auto io = std::make_shared<boost::asio::io_context>();
    auto tls = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::sslv23);
    if (fUseTls) ConfigureTls(*tls);
    {
        std::lock_guard<std::mutex> lock(cs_rpcListener);
        pListenerIo = io;
    }

    const bool fLoopback = mapOptions.count("-rpcallowip") == 0 && mapMultiOptions.count("-rpcallowip") == 0;
    const uint16_t nConfiguredPort = uint16_t(GetOptionInt64("-rpcport", DefaultRpcPort()) & 0xffff);
    CListenResult listen;
    // With -rpcport=0 the IPv4 acceptor takes the port the system chose for the IPv6 one, which another IPv4
    // socket may hold: then both are given up and another port is drawn.
    for (int nTry = 0; nTry < (nConfiguredPort == 0 ? MAX_ANY_PORT_TRIES : 1); ++nTry) {
        listen = ListenOnPort(*io, fLoopback, nConfiguredPort);
        if (!listen.fV4Failed || listen.vAcceptors.empty()) break;
    }
    for (const auto& acceptor : listen.vAcceptors)
        StartRpcAccept(acceptor, tls, fUseTls);
    const bool fListening = !listen.vAcceptors.empty();
    const uint16_t nPort = listen.nPort;
    if (!fListening) {
        {
            std::lock_guard<std::mutex> lock(cs_rpcListener);
            pListenerIo.reset();
        }
        for (size_t i = 0; i + 1 < listen.vErrors.size(); ++i)
            DebugLogPrintf("ThreadRPCServer: %s\n", listen.vErrors[i].c_str());
        ShowStartError(listen.vErrors.empty() ? std::string() : listen.vErrors.back());
        return;
    }
    // The server runs on the other listener, but a client that tries the failed address (tovalint-cli's
    // 127.0.0.1, say) finds nothing there: the user is told which one failed and why.
    for (const std::string& strError : listen.vErrors)
        coreUiSignals.ShowMessageBox(strError, TranslateText("Warning"), MSGBOX_STARTUP_WARNING);

    boost::asio::steady_timer deadlineTimer(*io);
    ArmDeadlineCheck(deadlineTimer);
    PublishListenerState(ListenerState::Listening, nPort);
    while (!IsRpcStopping())
        io->run_one();

    // The stop signal: every acceptor closes, and pending accepts are dropped with their connections.
    for (const auto& acceptor : listen.vAcceptors) {
        boost::system::error_code ec;
        acceptor->close(ec);
    }
    deadlineTimer.cancel();
    {
        std::lock_guard<std::mutex> lock(cs_rpcListener);
        pListenerIo.reset();
    }
    io->restart();
    io->poll();
    AbortConnections(true);
    PublishListenerState(ListenerState::Stopped);
}

void ThreadRPCServer(void*) {
    NameCurrentThread("tovalint-rpclist");
    try {
        RunRpcServer();
        DebugLogPrintf("ThreadRPCServer exited\n");
    } catch (const std::exception& e) {
        // A broken certificate or key file, or a failing I/O service: reported, and the node is asked to stop,
        // as for every other reason the server cannot run; the process itself does not end here.
        LogExceptionAndContinue(&e, "ThreadRPCServer()");
        RequestShutdownForFailure();
        PublishListenerState(ListenerState::Failed);
    } catch (...) {
        LogExceptionAndContinue(nullptr, "ThreadRPCServer()");
        RequestShutdownForFailure();
        PublishListenerState(ListenerState::Failed);
    }
    std::lock_guard<std::mutex> lock(cs_rpcListener);
    pListenerIo.reset();
    fListenerThreadRunning = false;
    cvListener.notify_all();
}

void ServeRpcConnection(void* parg) {
    std::unique_ptr<CServedConnection> served(static_cast<CServedConnection*>(parg));
    NameCurrentThread("tovalint-rpchand");
    fOnConnectionThread = true;
    AcceptedConnection* pconn = served->conn.get();
    bool fCloseStream = false;
    try {
        if (!IsRpcStopping()) fCloseStream = ServeRequests(*pconn);
    } catch (const std::exception& e) {
        LogExceptionAndContinue(&e, "ServeRpcConnection()");
    } catch (...) {
        LogExceptionAndContinue(nullptr, "ServeRpcConnection()");
    }
    ForgetConnection(pconn);
    if (fCloseStream) pconn->closeStream();
    served.reset();
    ConnectionThreadFinished();
}

bool StartRpcServer() {
    {
        std::lock_guard<std::mutex> lock(cs_rpcListener);
        if (fListenerThreadRunning) return false;
        fListenerThreadRunning = true;
        listenerState = ListenerState::Starting;
        nListenPort = 0;
    }
    fRpcStopping = false;
    if (StartDetachedThread(&ThreadRPCServer, nullptr)) return true;
    std::lock_guard<std::mutex> lock(cs_rpcListener);
    fListenerThreadRunning = false;
    listenerState = ListenerState::Failed;
    cvListener.notify_all();
    return false;
}

bool WaitForRpcServerStart() {
    std::unique_lock<std::mutex> lock(cs_rpcListener);
    cvListener.wait(lock, [] { return listenerState != ListenerState::Starting; });
    return listenerState == ListenerState::Listening;
}

uint16_t RpcListenPort() {
    std::lock_guard<std::mutex> lock(cs_rpcListener);
    return listenerState == ListenerState::Listening ? nListenPort : 0;
}

void StopRpcServer() {
    fRpcStopping = true;
    {
        std::unique_lock<std::mutex> lock(cs_rpcListener);
        if (pListenerIo) boost::asio::post(*pListenerIo, [] {});
        cvListener.wait(lock, [] { return !fListenerThreadRunning; });
    }
    // A connection that finishes a command and then waits for the next request is closed on the next round; one
    // whose client does not take its reply is closed when its time is up.
    const size_t nOwn = fOnConnectionThread ? 1 : 0;
    std::unique_lock<std::mutex> lock(cs_rpcHandlers);
    while (nHandlerThreads > nOwn) {
        lock.unlock();
        AbortConnections(true);
        lock.lock();
        cvHandlers.wait_for(lock, std::chrono::milliseconds(RPC_DEADLINE_CHECK_MILLIS),
                            [nOwn] { return nHandlerThreads <= nOwn; });
    }
}

size_t RpcConnectionThreadsRunning() {
    std::lock_guard<std::mutex> lock(cs_rpcHandlers);
    return nHandlerThreads;
}
