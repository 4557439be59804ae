// Messages, peers and the byte vectors of the peer protocol for the bucket, scan and protocol tests, on top of
// the secure-messaging fixture; the bucket map is emptied around every test.
#pragma once

#include "smsgfixture.h"

#include "net/node.h"
#include "net/peerlist.h"
#include "smsg/smsgbuckets.h"
#include "smsg/smsgpow.h"
#include "util/streams.h"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Little-endian writers for the protocol's byte vectors.
inline void PutLE(std::vector<unsigned char>& v, uint64_t n, int nBytes) {
    for (int i = 0; i < nBytes; i++)
        v.push_back(static_cast<unsigned char>(n >> (8 * i)));
}
inline uint64_t GetLE(const unsigned char* p, int nBytes) {
    uint64_t n = 0;
    for (int i = nBytes - 1; i >= 0; i--)
        n = n << 8 | p[i];
    return n;
}

// One message a peer was sent: its command and payload bytes.
struct CSentMessage {
    std::string strCommand;
    std::vector<unsigned char> vchPayload;
    // The byte vector of the payload, without its compact-size length (lengths below 253 here, or 3-byte ones).
    std::vector<unsigned char> Vector() const {
        if (vchPayload.empty()) return {};
        size_t nSkip = vchPayload[0] < 253 ? 1 : vchPayload[0] == 253 ? 3 : 5;
        return std::vector<unsigned char>(vchPayload.begin() + static_cast<std::ptrdiff_t>(nSkip), vchPayload.end());
    }
};

class SecMsgBucketTest : public SecMsgTest {
protected:
    void SetUp() override {
        SecMsgTest::SetUp();
        LOCK(cs_smsg);
        secMsgBuckets.clear();
    }
    void TearDown() override {
        SetSecMsgBucketWriteFault(nullptr);
        {
            LOCK(cs_smsg);
            secMsgBuckets.clear();
        }
        SecMsgTest::TearDown();
    }

    // A message that is not sealed for anyone: version 1, the time given, random payload bytes.
    SecMsgHeader RawMessage(int64_t nTimestamp, size_t nPayload = 64) {
        SecMsgHeader msg;
        msg.version[0] = SMSG_VERSION_MAJOR;
        msg.version[1] = SMSG_VERSION_MINOR;
        msg.timestamp = nTimestamp;
        msg.vchPayload.resize(nPayload);
        random->GetBytes(msg.vchPayload.data(), msg.vchPayload.size());
        msg.nPayload = static_cast<uint32_t>(nPayload);
        return msg;
    }
    SecMsgHeader WorkedMessage(int64_t nTimestamp, size_t nPayload = 64) {
        SecMsgHeader msg = RawMessage(nTimestamp, nPayload);
        EXPECT_EQ(SecureMsgSetHash(msg, msg.vchPayload.data(), msg.vchPayload.size()), 0);
        return msg;
    }
    static int Store(const SecMsgHeader& msg, bool fHash = true) {
        LOCK(cs_smsg);
        return SecureMsgStore(msg, fHash);
    }
    static uintmax_t FileSize(const boost::filesystem::path& path) {
        boost::system::error_code ec;
        const uintmax_t n = boost::filesystem::file_size(path, ec);
        return ec ? 0 : n;
    }
    static bool Exists(const boost::filesystem::path& path) {
        boost::system::error_code ec;
        return boost::filesystem::exists(path, ec);
    }
    // Copies of every bucket's time, count and hash.
    static std::vector<std::tuple<int64_t, size_t, uint32_t>> BucketSummary() {
        LOCK(cs_smsg);
        std::vector<std::tuple<int64_t, size_t, uint32_t>> v;
        for (const auto& [nTime, bucket] : secMsgBuckets)
            v.emplace_back(nTime, bucket.entries.size(), bucket.hash);
        return v;
    }
};

// A peer without a socket: what it is sent stays in its send queue.
inline std::unique_ptr<CNetNode> MakeTestPeer(unsigned short nPort = 9134) {
    return std::make_unique<CNetNode>(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("198.51.100.7", nPort)));
}

// Lists the peer in vNodes for its lifetime.
class CListedPeer {
public:
    explicit CListedPeer(CNetNode* pnodeIn) : pnode(pnodeIn) {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    ~CListedPeer() {
        LOCK(cs_vNodes);
        vNodes.erase(std::remove(vNodes.begin(), vNodes.end(), pnode), vNodes.end());
    }
    CListedPeer(const CListedPeer&) = delete;
    CListedPeer& operator=(const CListedPeer&) = delete;

private:
    CNetNode* pnode;
};

// Takes every message queued for the peer.
inline std::vector<CSentMessage> TakeSent(CNetNode& node) {
    std::vector<CSentMessage> vSent;
    LOCK(node.cs_vSend);
    for (const CDataStream& data : node.vSendQueue) {
        const std::string strBytes(data.begin(), data.end());
        CSentMessage sent;
        sent.strCommand = std::string(strBytes.c_str() + 4, strnlen(strBytes.c_str() + 4, 12));
        sent.vchPayload.assign(strBytes.begin() + 24, strBytes.end());
        vSent.push_back(std::move(sent));
    }
    node.vSendQueue.clear();
    node.nSendSize = 0;
    return vSent;
}

inline std::string Commands(const std::vector<CSentMessage>& vSent) {
    std::string str;
    for (const CSentMessage& sent : vSent)
        str += (str.empty() ? "" : " ") + sent.strCommand;
    return str;
}

// The payload stream of a command whose payload is one byte vector.
inline CDataStream VectorPayload(const std::vector<unsigned char>& vch) {
    CDataStream s(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    s << vch;
    return s;
}
