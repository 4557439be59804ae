// A proxy server for tests: listens on 127.0.0.1 at a port of the system's choice, accepts one connection on a
// thread of its own and plays a fixed script on it: read a number of bytes, send bytes, fall silent, or close.
// It knows nothing of SOCKS; the tests write the bytes of each exchange into the script.
#pragma once

#include "net/netaddr.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct CProxyStep {
    enum Kind {
        READ,  // read exactly n bytes (fewer when the client closes first)
        SEND,  // send the bytes
        STALL, // answer nothing, read whatever comes until the client closes
        CLOSE, // close the connection now
    } kind;
    size_t n = 0;
    std::vector<unsigned char> bytes;

    static CProxyStep Read(size_t n) { return {READ, n, {}}; }
    static CProxyStep Send(std::vector<unsigned char> v) { return {SEND, 0, std::move(v)}; }
    static CProxyStep SendText(const std::string& s) {
        return {SEND, 0, std::vector<unsigned char>(s.begin(), s.end())};
    }
    static CProxyStep Stall() { return {STALL, 0, {}}; }
    static CProxyStep Close() { return {CLOSE, 0, {}}; }
};

class CScriptedProxy {
public:
    explicit CScriptedProxy(std::vector<CProxyStep> vStepsIn) : vSteps(std::move(vStepsIn)) {
        fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fdListen < 0) throw std::runtime_error("socket failed");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t nLen = sizeof(addr);
        if (bind(fdListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fdListen, 1) != 0 ||
            getsockname(fdListen, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0)
            throw std::runtime_error("bind/listen failed");
        service = CService(addr);
        thread = std::thread([this] { Run(); });
    }
    ~CScriptedProxy() { Finish(); }
    CScriptedProxy(const CScriptedProxy&) = delete;
    CScriptedProxy& operator=(const CScriptedProxy&) = delete;

    const CService& Service() const { return service; }

    // Every byte the client sent, once the script has run to its end: call it after the client closed its
    // socket, or when the script ends by itself.
    std::vector<unsigned char> Received() {
        if (thread.joinable()) thread.join();
        return vReceived;
    }

private:
    void Run() {
        int fd = accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        {
            std::lock_guard<std::mutex> lock(cs);
            fdConn = fd;
        }
        for (const CProxyStep& step : vSteps) {
            if (step.kind == CProxyStep::READ) {
                ReadUpTo(fd, step.n);
            } else if (step.kind == CProxyStep::SEND) {
                if (send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) != ssize_t(step.bytes.size())) break;
            } else if (step.kind == CProxyStep::STALL) {
                ReadUpTo(fd, SIZE_MAX);
            } else {
                break;
            }
        }
        std::lock_guard<std::mutex> lock(cs);
        close(fdConn);
        fdConn = -1;
    }

    void ReadUpTo(int fd, size_t n) {
        unsigned char buf[512];
        while (n > 0) {
            const ssize_t r = recv(fd, buf, std::min(n, sizeof(buf)), 0);
            if (r <= 0) return;
            vReceived.insert(vReceived.end(), buf, buf + r);
            n -= static_cast<size_t>(r);
        }
    }

    // Wakes an accept or a receive that would otherwise wait for a client that will not come, then joins.
    void Finish() {
        if (thread.joinable()) {
            shutdown(fdListen, SHUT_RDWR);
            {
                std::lock_guard<std::mutex> lock(cs);
                if (fdConn >= 0) shutdown(fdConn, SHUT_RDWR);
            }
            thread.join();
        }
        if (fdListen >= 0) {
            close(fdListen);
            fdListen = -1;
        }
    }

    std::vector<CProxyStep> vSteps;
    std::vector<unsigned char> vReceived;
    CService service;
    int fdListen = -1;
    std::mutex cs;
    int fdConn = -1;
    std::thread thread;
};
