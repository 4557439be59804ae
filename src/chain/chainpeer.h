// A connected peer and the list of connected peers, as the chain code talks to them. The network layer's peer
// record implements CChainPeer and installs its peer list with SetChainPeerList at start-up; the chain never
// includes network code. Until a list is installed (and in tests that install none) the node has no peers.
#pragma once

#include "chain/chainstate.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <cstdint>
#include <functional>

class CBlockIndexEntry;

class CChainPeer {
public:
    // The last synchronised checkpoint that this node sent to the peer or accepted from it; 0 for a new peer.
    uint256 hashKnownCheckpoint GUARDED_BY(cs_main);

    // The best height the peer announced when it connected; -1 when it announced none.
    int32_t nStartHeight = -1;

    virtual ~CChainPeer() = default;

    // Builds a message with the command and the payload bytes and queues it for sending; takes the peer's
    // cs_vSend.
    virtual void QueueMessage(const char* pszCommand, const CDataStream& payload) = 0;
    // Sends "getblocks" with a locator built from the entry (the genesis hash alone for none) and the stop
    // hash, unless the previous call for this peer had the same pair. Under cs_main, which the locator needs.
    virtual void RequestBlockInventory(const CBlockIndexEntry* pindexBegin, const uint256& hashStop)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main) = 0;
    // Schedules a "getdata" for the block (an inventory item of type block).
    virtual void RequestBlock(const uint256& hashBlock) = 0;
    // Queues an inventory item of type block for the next announcement to the peer; takes its cs_inventory.
    virtual void QueueBlockInventory(const uint256& hashBlock) = 0;
    // Adds to the peer's misbehaviour count (which may disconnect and ban it).
    virtual void Misbehaving(int nHowMuch) = 0;
};

class CChainPeerList {
public:
    virtual ~CChainPeerList() = default;
    // Calls fn for every connected peer, holding cs_vNodes for the whole walk (so the caller's locks come
    // before cs_vNodes in the lock order).
    virtual void ForEachPeer(const std::function<void(CChainPeer&)>& fn) = 0;
};

// Installs the peer list (null: none); returns the previous one. Called before the network threads start and
// after they stopped.
CChainPeerList* SetChainPeerList(CChainPeerList* pList);
// Calls fn for every connected peer of the installed list; nothing when none is installed.
void ForEachChainPeer(const std::function<void(CChainPeer&)>& fn);
