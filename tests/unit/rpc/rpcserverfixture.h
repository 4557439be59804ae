// A real RPC server on 127.0.0.1 (a port the system chooses) for the tests of the transport and the client, a
// plain blocking client, and a throw-away self-signed TLS certificate.
#pragma once

#include "rpc/rpcauth.h"
#include "rpc/rpcserver.h"
#include "testutil/tempdatadir.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

// A blocking TCP client. Every read gives up after 20 s, only so that a broken server fails the test instead of
// hanging it; no test waits for that.
class CPlainClient {
public:
    explicit CPlainClient(uint16_t nPort, const char* pszAddress = "127.0.0.1", int nFamily = AF_INET) {
        fd = socket(nFamily, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("socket");
        timeval tv{20, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        int nResult;
        if (nFamily == AF_INET) {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(nPort);
            inet_pton(AF_INET, pszAddress, &addr.sin_addr);
            nResult = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        } else {
            sockaddr_in6 addr{};
            addr.sin6_family = AF_INET6;
            addr.sin6_port = htons(nPort);
            inet_pton(AF_INET6, pszAddress, &addr.sin6_addr);
            nResult = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        }
        fConnected = nResult == 0;
    }
    ~CPlainClient() { close(fd); }
    CPlainClient(const CPlainClient&) = delete;
    CPlainClient& operator=(const CPlainClient&) = delete;

    bool Connected() const { return fConnected; }

    // False when the server has closed the connection (or reset it).
    bool Send(const std::string& str) {
        size_t nSent = 0;
        while (nSent < str.size()) {
            const ssize_t n = send(fd, str.data() + nSent, str.size() - nSent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            nSent += size_t(n);
        }
        return true;
    }

    // One reply: the head up to the empty line, then Content-Length bytes. Empty when the connection ended first.
    std::string ReadReply() {
        while (strBuffer.find("\r\n\r\n") == std::string::npos)
            if (!Fill()) return TakeAll();
        const size_t nHead = strBuffer.find("\r\n\r\n") + 4;
        const size_t nLengthAt = strBuffer.find("Content-Length: ");
        const size_t nLength = nLengthAt < nHead ? std::stoul(strBuffer.substr(nLengthAt + 16)) : 0;
        while (strBuffer.size() < nHead + nLength)
            if (!Fill()) return TakeAll();
        std::string strReply = strBuffer.substr(0, nHead + nLength);
        strBuffer.erase(0, nHead + nLength);
        return strReply;
    }

    // True when the server closes the connection with nothing more to read.
    bool SeesClose() {
        while (Fill()) {
        }
        return strBuffer.empty() && fClosed;
    }

private:
    bool Fill() {
        char buf[65536];
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            // A reset counts as a close too; only the safety time-out does not.
            fClosed = n == 0 || errno == ECONNRESET;
            return false;
        }
        strBuffer.append(buf, size_t(n));
        return true;
    }
    std::string TakeAll() {
        std::string str;
        str.swap(strBuffer);
        return str;
    }

    int fd;
    bool fConnected = false;
    bool fClosed = false;
    std::string strBuffer;
};

// Writes a fresh P-256 key and a self-signed certificate for it, valid for a day, as PEM files.
inline void WriteSelfSignedCertificate(const std::filesystem::path& pathCert, const std::filesystem::path& pathKey) {
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!pkey || !cert) throw std::runtime_error("cannot make a key");
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, pkey);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    if (X509_sign(cert, pkey, EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
    FILE* fCert = fopen(pathCert.c_str(), "w");
    FILE* fKey = fopen(pathKey.c_str(), "w");
    if (!fCert || !fKey) throw std::runtime_error("cannot write the certificate");
    PEM_write_X509(fCert, cert);
    PEM_write_PrivateKey(fKey, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(fCert);
    fclose(fKey);
    X509_free(cert);
    EVP_PKEY_free(pkey);
}

inline std::vector<std::chrono::nanoseconds>& RecordedAuthWaits() {
    static std::vector<std::chrono::nanoseconds> vWaits;
    return vWaits;
}

// The options of a loopback server with a port of the system's choice; the test adds its own before Start.
class RpcServerFixture : public ::testing::Test {
protected:
    // 2026-11-14 08:05:09 UTC.
    static constexpr int64_t MOCK_TIME = 1794643509;
    static constexpr const char* USER = "alice";
    static constexpr const char* PASSWORD = "short-secret"; // below the length that spares the wait

    void SetUp() override {
        SetMockTime(MOCK_TIME);
        mapOptions["-rpcuser"] = USER;
        mapOptions["-rpcpassword"] = PASSWORD;
        mapOptions["-rpcport"] = "0";
        RecordedAuthWaits().clear();
        pfnSavedWait =
            SetRpcAuthFailureWait([](std::chrono::nanoseconds wait) { RecordedAuthWaits().push_back(wait); });
    }
    void TearDown() override {
        StopRpcServer();
        EXPECT_EQ(RpcConnectionThreadsRunning(), 0u);
        SetRpcAuthFailureWait(pfnSavedWait);
        fNodeShutdown = false;
        SetMockTime(0);
    }

    // Starts the server; the port it listens on.
    uint16_t Start() {
        EXPECT_TRUE(StartRpcServer());
        EXPECT_TRUE(WaitForRpcServerStart());
        nPort = RpcListenPort();
        EXPECT_NE(nPort, 0);
        return nPort;
    }

    static std::string AuthHeader(const std::string& strUser = USER, const std::string& strPassword = PASSWORD) {
        return "Authorization: Basic " + EncodeBase64String(strUser + ":" + strPassword) + "\r\n";
    }

    static std::string Post(const std::string& strBody, const std::string& strExtraHeaders = AuthHeader(),
                            const char* pszProtocol = "HTTP/1.1") {
        return std::string("POST / ") + pszProtocol + "\r\nContent-Length: " + std::to_string(strBody.size()) + "\r\n" +
               strExtraHeaders + "\r\n" + strBody;
    }

    CTempDataDir dataDir;
    uint16_t nPort = 0;
    RpcAuthFailureWaitFn pfnSavedWait = nullptr;
};
