#include "rpc/rpcclient.h"

#include "rpc/httpmessage.h"
#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpcconnection.h"
#include "rpc/rpcconvert.h"
#include "rpc/rpcserver.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/strencodings.h"
#include "util/testnet.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

bool IsSwitch(const char* psz) { return psz[0] == '-' || psz[0] == '/'; }

// |n| as an exit code, saturated where it has no positive form.
int AbsoluteExitCode(int64_t n) {
    if (n < 0) n = n == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -n;
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(n);
}

// Whether a server that sent nothing back to a plain request completes a TLS handshake on a new connection:
// then it runs with -rpcssl and the user's client without it.
bool ServerAnswersInTls(const std::string& strHost, const std::string& strPort) {
    boost::asio::io_context io;
    boost::asio::ssl::context tls(boost::asio::ssl::context::sslv23);
    tls.set_options(boost::asio::ssl::context::no_sslv2);
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> sslStream(io, tls);
    SSLIOStreamDevice<boost::asio::ip::tcp> device(sslStream, true);
    try {
        if (!device.connectToHost(strHost, strPort)) return false;
    } catch (const boost::system::system_error&) {
        return false;
    }
    boost::system::error_code ec;
    sslStream.handshake(boost::asio::ssl::stream_base::client, ec);
    return !ec;
}

} // namespace

std::string WriteRpcRequest(const std::string& strMethod, const JsonArray& params, const JsonValue& id) {
    JsonObject request;
    request.push_back("method", strMethod);
    request.push_back("params", params);
    request.push_back("id", id);
    return WriteJsonCompact(request) + "\n";
}

JsonObject SendRpcCall(const std::string& strMethod, const JsonArray& params) {
    const std::string strUser = GetOptionString("-rpcuser", "");
    const std::string strPassword = GetOptionString("-rpcpassword", "");
    if (strUser.empty() && strPassword.empty())
        throw std::runtime_error(FormatStringFromString(
            TranslateText("You must set rpcpassword=<password> in the configuration file:\n%s\nIf the file does not "
                          "exist, create it with owner-readable-only file permissions."),
            GetConfigFilePath().string().c_str()));

    const bool fUseTls = GetOptionBool("-rpcssl", false);
    boost::asio::io_context io;
    boost::asio::ssl::context tls(boost::asio::ssl::context::sslv23);
    tls.set_options(boost::asio::ssl::context::no_sslv2);
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> sslStream(io, tls);
    SSLIOStreamDevice<boost::asio::ip::tcp> device(sslStream, fUseTls);
    const std::string strHost = GetOptionString("-rpcconnect", "127.0.0.1");
    const std::string strPort = GetOptionString("-rpcport", std::to_string(DefaultRpcPort()));
    if (!device.connectToHost(strHost, strPort)) throw std::runtime_error("couldn't connect to server");
    SetNoDelay(sslStream.lowest_layer());
    boost::iostreams::stream<SSLIOStreamDevice<boost::asio::ip::tcp>> stream(device);

    std::map<std::string, std::string> mapRequestHeaders;
    mapRequestHeaders["Authorization"] = "Basic " + EncodeBase64String(strUser + ":" + strPassword);
    WriteWhole(stream, BuildHttpPost(WriteRpcRequest(strMethod, params, 1), mapRequestHeaders));
    // The stream holds its own copy of the device, the one that tried the handshake.
    if (stream->HandshakeError())
        throw std::runtime_error("TLS handshake with the server failed (" + stream->HandshakeError().message() +
                                 "): is the server running without -rpcssl?");

    // A server that closed the connection without a byte may be one that speaks TLS only.
    const bool fNothingCameBack = stream.peek() == std::char_traits<char>::eof();
    int nProtoMinor = 0;
    const int nStatus = ParseHttpStatusLine(stream, nProtoMinor);
    HttpHeaderMap mapHeaders;
    std::string strReply;
    (void)ReceiveHttpMessage(stream, mapHeaders, strReply, nProtoMinor); // an oversized reply arrives empty
    if (nStatus == 401) throw std::runtime_error("incorrect rpcuser or rpcpassword (authorization failed)");
    if (nStatus > 400 && nStatus != 404 && nStatus != 500)
        throw std::runtime_error(FormatString("server returned HTTP error %d", nStatus));
    if (strReply.empty()) {
        if (!fUseTls && fNothingCameBack && ServerAnswersInTls(strHost, strPort))
            throw std::runtime_error("the server answered in TLS: use -rpcssl to reach it");
        throw std::runtime_error("no response from server");
    }

    JsonValue reply;
    if (!ReadJson(strReply, reply)) throw std::runtime_error("couldn't parse reply from server");
    const JsonObject& object = reply.getObject();
    if (object.empty()) throw std::runtime_error("expected reply to have result, error and id properties");
    return object;
}

int CommandLineRPC(int argc, const char* const argv[]) {
    std::string strPrint;
    int nRet = 0;
    try {
        int nFirst = 1;
        while (nFirst < argc && IsSwitch(argv[nFirst]))
            ++nFirst;
        if (nFirst >= argc) throw std::runtime_error("too few parameters");
        const std::string strMethod = argv[nFirst];
        const std::vector<std::string> vTexts(argv + nFirst + 1, argv + argc);
        const JsonObject reply = SendRpcCall(strMethod, ConvertCliParams(strMethod, vTexts));

        const JsonValue* pResult = reply.find("result");
        const JsonValue* pError = reply.find("error");
        const JsonValue result = pResult ? *pResult : JsonValue();
        const JsonValue error = pError ? *pError : JsonValue();
        if (!error.isNull()) {
            strPrint = "error: " + WriteJsonCompact(error);
            const JsonValue* pCode = error.getObject().find("code");
            nRet = AbsoluteExitCode((pCode ? *pCode : JsonValue()).getInt64());
        } else if (result.isNull()) {
            strPrint.clear();
        } else if (result.kind() == JsonKind::Str) {
            strPrint = result.getStr();
        } else {
            strPrint = WriteJsonReadable(result);
        }
    } catch (const std::exception& e) {
        strPrint = std::string("error: ") + e.what();
        nRet = CLI_EXIT_FAILURE;
    } catch (...) {
        LogExceptionAndRethrow(nullptr, "CommandLineRPC()");
    }
    if (!strPrint.empty()) PrintToFile(nRet == 0 ? stdout : stderr, "%s\n", strPrint.c_str());
    return nRet;
}
