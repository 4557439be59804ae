#include "rpc/rpcclient.h"

#include "rpc/jsonvalue.h"
#include "rpcserverfixture.h"
#include "testutil/loopbacksocket.h"

#include <thread>

namespace {

// Answers one connection with a canned reply and keeps the request it got.
class CCannedServer {
public:
    explicit CCannedServer(std::string strReplyIn) : strReply(std::move(strReplyIn)) {
        fdListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLen = sizeof(addr);
        if (bind(fdListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fdListen, 1) != 0 ||
            getsockname(fdListen, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0)
            throw std::runtime_error("cannot listen");
        nPort = ntohs(addr.sin_port);
        thread = std::thread([this] { Serve(); });
    }
    ~CCannedServer() {
        shutdown(fdListen, SHUT_RDWR);
        thread.join();
        close(fdListen);
    }

    uint16_t nPort = 0;
    std::string strRequest;

private:
    void Serve() {
        const int fd = accept(fdListen, nullptr, nullptr);
        if (fd < 0) return;
        char buf[4096];
        while (true) {
            const size_t nHead = strRequest.find("\r\n\r\n");
            if (nHead != std::string::npos) {
                const size_t nAt = strRequest.find("Content-Length: ");
                if (strRequest.size() >= nHead + 4 + std::stoul(strRequest.substr(nAt + 16))) break;
            }
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) break;
            strRequest.append(buf, size_t(n));
        }
        (void)send(fd, strReply.data(), strReply.size(), MSG_NOSIGNAL);
        close(fd);
    }

    int fdListen;
    std::string strReply;
    std::thread thread;
};

std::string Reply(int nStatus, const std::string& strBody) {
    return "HTTP/1.1 " + std::to_string(nStatus) + " X\r\nContent-Length: " + std::to_string(strBody.size()) +
           "\r\n\r\n" + strBody;
}

struct CCliOutcome {
    int nExit;
    std::string strOut;
    std::string strErr;
};

CCliOutcome RunCli(std::vector<const char*> vArgs) {
    vArgs.insert(vArgs.begin(), "tovalint-cli");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int nExit = CommandLineRPC(int(vArgs.size()), vArgs.data());
    CCliOutcome outcome{nExit, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return outcome;
}

class RpcClientTest : public RpcServerFixture {};

} // namespace

TEST(RpcClientPlainTest, RequestText) {
    JsonArray params{JsonValue("a"), JsonValue(1.5), JsonValue(true)};
    EXPECT_EQ(WriteRpcRequest("sendtoaddress", params, 1),
              "{\"method\":\"sendtoaddress\",\"params\":[\"a\",1.50000000,true],\"id\":1}\n");
}

TEST_F(RpcClientTest, RepliesAndExitCodes) {
    const struct {
        std::string strReply;
        int nExit;
        const char* pszOut;
        const char* pszErr;
    } cases[] = {
        {Reply(200, "{\"result\":\"text\",\"error\":null,\"id\":1}"), 0, "text\n", ""},
        {Reply(200, "{\"result\":{\"a\":[1]},\"error\":null,\"id\":1}"), 0, "{\n    \"a\" : [\n        1\n    ]\n}\n",
         ""},
        {Reply(200, "{\"result\":null,\"error\":null,\"id\":1}"), 0, "", ""},
        {Reply(500, "{\"result\":null,\"error\":{\"code\":-5,\"message\":\"Invalid address\"},\"id\":1}"), 5, "",
         "error: {\"code\":-5,\"message\":\"Invalid address\"}\n"},
        {Reply(404, "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":1}"), 32601,
         "", "error: {\"code\":-32601,\"message\":\"Method not found\"}\n"},
        {Reply(403, ""), 87, "", "error: server returned HTTP error 403\n"},
        {Reply(401, "x"), 87, "", "error: incorrect rpcuser or rpcpassword (authorization failed)\n"},
        {Reply(200, ""), 87, "", "error: no response from server\n"},
        {Reply(200, "not json"), 87, "", "error: couldn't parse reply from server\n"},
        {Reply(200, "[1]"), 87, "", "error: value is type array, expected obj\n"},
        {Reply(200, "{}"), 87, "", "error: expected reply to have result, error and id properties\n"},
    };
    for (const auto& c : cases) {
        CCannedServer server(c.strReply);
        mapOptions["-rpcport"] = std::to_string(server.nPort);
        const CCliOutcome outcome = RunCli({"-datadir=ignored", "getbalance", "-x", "3"});
        EXPECT_EQ(outcome.nExit, c.nExit) << c.strReply;
        EXPECT_EQ(outcome.strOut, c.pszOut) << c.strReply;
        EXPECT_EQ(outcome.strErr, c.pszErr) << c.strReply;
        // The switch before the method is skipped; "-x" after it is a parameter, "3" converted for getbalance.
        EXPECT_NE(server.strRequest.find("\r\n\r\n{\"method\":\"getbalance\",\"params\":[\"-x\",3],\"id\":1}\n"),
                  std::string::npos)
            << server.strRequest;
        EXPECT_NE(server.strRequest.find(AuthHeader()), std::string::npos);
    }
}

TEST_F(RpcClientTest, Failures) {
    EXPECT_EQ(RunCli({"-rpcssl"}).strErr, "error: too few parameters\n");
    EXPECT_EQ(RunCli({}).nExit, 87);
    const CCliOutcome bad = RunCli({"listtransactions", "acct", "10.5"});
    EXPECT_EQ(bad.nExit, 87);
    EXPECT_EQ(bad.strErr, "error: value is type real, expected int\n");

    // Nothing listens there.
    const CClosedPort closed;
    mapOptions["-rpcport"] = std::to_string(closed.Port());
    const CCliOutcome refused = RunCli({"getinfo"});
    EXPECT_EQ(refused.nExit, 87);
    EXPECT_EQ(refused.strErr, "error: couldn't connect to server\n");

    mapOptions.erase("-rpcuser");
    mapOptions.erase("-rpcpassword");
    const CCliOutcome noPassword = RunCli({"getinfo"});
    EXPECT_EQ(noPassword.nExit, 87);
    EXPECT_TRUE(noPassword.strErr.rfind("error: You must set rpcpassword=<password> in the configuration file:\n", 0) ==
                0)
        << noPassword.strErr;
}

TEST_F(RpcClientTest, AgainstTheServer) {
    Start();
    mapOptions["-rpcport"] = std::to_string(nPort);
    const CCliOutcome help = RunCli({"help", "stop"});
    EXPECT_EQ(help.nExit, 0);
    EXPECT_EQ(help.strOut.rfind("stop <detach>\n", 0), 0u) << help.strOut;

    const CCliOutcome unknown = RunCli({"nosuchcommand"});
    EXPECT_EQ(unknown.nExit, 32601);
    EXPECT_EQ(unknown.strErr, "error: {\"code\":-32601,\"message\":\"Method not found\"}\n");

    mapOptions["-rpcpassword"] = "wrong";
    const CCliOutcome wrong = RunCli({"help"});
    EXPECT_EQ(wrong.nExit, 87);
    EXPECT_EQ(wrong.strErr, "error: incorrect rpcuser or rpcpassword (authorization failed)\n");

    // Only a password: an empty user name is sent, and the server accepts it when it has none either.
    StopRpcServer();
    mapOptions.erase("-rpcuser");
    mapOptions["-rpcpassword"] = PASSWORD;
    Start();
    mapOptions["-rpcport"] = std::to_string(nPort);
    EXPECT_EQ(RunCli({"help"}).nExit, 0);
}

// A client and a server that disagree about TLS: the client says so, instead of that nothing came back.
TEST_F(RpcClientTest, TlsMismatchIsNamed) {
    WriteSelfSignedCertificate(dataDir.Path() / "server.cert", dataDir.Path() / "server.pem");
    const struct {
        bool fServerTls;
        bool fClientTls;
        const char* pszErrorStart;
    } cases[] = {
        {true, false, "error: the server answered in TLS: use -rpcssl to reach it\n"},
        {false, true, "error: TLS handshake with the server failed ("},
    };
    for (const auto& c : cases) {
        mapOptions["-rpcport"] = "0";
        mapOptions["-rpcssl"] = c.fServerTls ? "1" : "0";
        Start();
        mapOptions["-rpcport"] = std::to_string(nPort);
        mapOptions["-rpcssl"] = c.fClientTls ? "1" : "0";
        const CCliOutcome outcome = RunCli({"help", "stop"});
        EXPECT_EQ(outcome.nExit, 87);
        EXPECT_EQ(outcome.strErr.rfind(c.pszErrorStart, 0), 0u) << outcome.strErr;
        if (c.fClientTls) {
            EXPECT_NE(outcome.strErr.find("): is the server running without -rpcssl?\n"), std::string::npos)
                << outcome.strErr;
        }
        // Agreeing again, the same server answers.
        mapOptions["-rpcssl"] = c.fServerTls ? "1" : "0";
        const CCliOutcome agreed = RunCli({"help", "stop"});
        EXPECT_EQ(agreed.nExit, 0) << agreed.strErr;
        StopRpcServer();
    }
    mapOptions.erase("-rpcssl");
}
