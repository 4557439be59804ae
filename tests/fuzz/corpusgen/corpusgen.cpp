// Writes the seed corpora: blocks of the fuzz chain (common/fuzzchain.h) and blocks, transactions, scripts,
// records and texts made on top of it or from the fixed test keys, one file per seed, named for what it holds.
// Built only on request; run from the source root as
//   cmake --build build --target fuzz_corpusgen && build/tests/fuzz/fuzz_corpusgen tests/fuzz/corpus
// The chain is the same in every run, so the blocks written stay valid for the targets; signatures differ from
// run to run (the signer draws its nonce), so a rerun rewrites the files that hold one.
#include "fuzzchain.h"

#include "chain/accept.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/chaintx.h"
#include "chain/checkpoints.h"
#include "chain/difficulty.h"
#include "chain/kernel.h"
#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "crypto/keycrypter.h"
#include "net/framing.h"
#include "net/inventory.h"
#include "net/wirerecords.h"
#include "rpc/jsonvalue.h"
#include "rpc/jsonwriter.h"
#include "script/base58.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/stealth.h"
#include "testutil/scriptfixtures.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strencodings.h"
#include "util/testnet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Set once by main before the first seed is written; Write puts every target's directory under it.
std::filesystem::path root;

// Puts one seed in root/strTarget/strName, making the target's directory when it does not exist
// yet. An existing file of that name is truncated, so a rerun replaces it, while files under other
// names stay. Binary mode keeps the bytes as given, and a stream error ends the program with
// status 1.
void Write(const std::string& strTarget, const std::string& strName, const std::string& bytes) {
    const std::filesystem::path dir = root / strTarget;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / strName, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", strTarget.c_str(), strName.c_str());
        std::exit(1);
    }
}

// An ordinary function, not an assert, so the condition is evaluated in every build type. Callers
// depend on that: they pass calls with effects, such as SignInput, SignHash and ProcessBlock,
// directly as the argument. A false condition ends the run, and the seeds written until then stay
// on disk.
void Expect(bool f, const char* pszWhat) {
    if (!f) {
        std::fprintf(stderr, "corpusgen: %s\n", pszWhat);
        std::exit(1);
    }
}

// Appends the arguments in order with nothing between them, so Network(c.b13, c.b14) is two blocks
// back to back. The C++ type of an argument decides how it is written, hence the explicit casts
// such as uint32_t(nIn) at the calls: a change of type changes the seed's layout.
template <typename... T> std::string Network(const T&... objs) {
    CDataStream s(STREAM_NETWORK, CLIENT_VERSION_NUMBER);
    (s << ... << objs);
    return s.UnreadBytes();
}

// The same concatenation as Network, but with the disk stream type, for seeds that imitate stored
// records. The two are not interchangeable for a type whose serialization looks at the stream
// type.
template <typename... T> std::string Disk(const T&... objs) {
    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    (s << ... << objs);
    return s.UnreadBytes();
}

// Copies by iterator range, so zero bytes inside the data survive, which a conversion through a C
// string would lose. No length is added; a caller that needs one writes it first.
std::string Str(const Bytes& v) { return std::string(v.begin(), v.end()); }
std::string Str(const CScript& script) { return std::string(script.begin(), script.end()); }
Bytes Vch(const CScript& script) { return Bytes(script.begin(), script.end()); }

// Keeps the low eight bits of n. Two-byte lengths are therefore written as two calls, low byte
// first: a size of 300 (0x012C) becomes Byte(0x2C) followed by Byte(0x01).
std::string Byte(unsigned int n) { return std::string(1, static_cast<char>(n)); }

// ---- Chain seeds ----

constexpr int64_t FEE = 10000;

// The nominal block time of a height, also for heights above the tip: TimeAt(13) is 13 spacings
// after the start time. Fork blocks take this time plus one second.
uint32_t TimeAt(int32_t nHeight) { return FUZZ_CHAIN_START_TIME + nHeight * FUZZ_CHAIN_SPACING; }

// Everything the writers share, filled once by MakeChainSeeds and then passed around as const. The
// transactions spend outputs of funding, the first transaction of block 1, or outputs of one
// another. The b13 variants are siblings on the same tip, so at most one of them can be in the
// best chain at a time; b14 builds on the plain b13.
struct ChainSeeds {
    CTransaction funding;
    // spendKeyHash, spendKeyHashAgain and overspend all take the FUNDING_KEYHASH output and so
    // conflict with one another. spendMixed takes the FUNDING_PUBKEY and FUNDING_SCRIPTHASH
    // outputs and conflicts with none of the three.
    CTransaction spendKeyHash, spendKeyHashAgain, spendMixed, overspend;
    // In dependency order: element i + 1 spends output 0 of element i, so a block must list them
    // in this order. The peer message seeds send them in reverse to get orphans.
    std::vector<CTransaction> chained;
    CBlock b13, b13Spend, b13Mixed, b13Chained, b13DoubleSpend, b13Overspend, b14;
    std::vector<CBlock> fork; // heights 11..14 on block 10
    CBlock stake;             // a stake block on the tip, staking FUNDING_PUBKEY; null when no time gave a kernel
};

// The enumerator is used directly as the output index, so the values of FundingOutput must match
// the order of the outputs in the funding transaction.
COutPoint Funding(const ChainSeeds& c, FundingOutput n) { return COutPoint(c.funding.GetHash(), n); }

// Accepts the block, which must become the tip.
CBlockIndexEntry* AcceptAsTip(const CBlock& block) {
    // The return value alone is not enough: ProcessBlock also returns true for a block on a side
    // branch, as the first fork blocks in MakeChainSeeds show. Comparing the best hash proves that
    // the block was connected on top.
    Expect(ProcessBlock(nullptr, block) && hashBestChain == block.GetHash(), "a seed block did not become the tip");
    return pindexChainTip;
}

// A stake block on the tip whose coinstake stakes FUNDING_PUBKEY back to the same key, at the first time from the
// tip on that gives a kernel, signed by that key.
CBlock MakeStakeBlock(const ChainSeeds& c) {
    // MakeChainSeeds already holds cs_main when it calls this function, so the same thread takes
    // the lock a second time; that works because the mutex is recursive.
    LOCK(cs_main);
    const CKey key1 = FixtureKey(1);
    // Tries one candidate per second, from one second after the tip's nominal time up to, but not
    // including, 500 seconds after the fuzz clock. The transaction carries nTime, so the coinstake
    // is built and signed anew for each candidate; a signature from the previous second would not
    // fit.
    for (uint32_t nTime = TimeAt(FUZZ_CHAIN_HEIGHT) + 1; nTime < FUZZ_CHAIN_CLOCK + 500; nTime++) {
        CTransaction coinstake;
        coinstake.nTime = nTime;
        coinstake.vin.emplace_back(Funding(c, FUNDING_PUBKEY).hash, Funding(c, FUNDING_PUBKEY).n);
        // The empty first output is what marks a transaction as a coinstake. The second one
        // returns exactly the staked value, so the block claims no reward.
        coinstake.vout.emplace_back();
        coinstake.vout.emplace_back(FUNDING_VALUE, FuzzChain::ScriptPayPubKey());
        Expect(SignInput(FuzzChain::Keys(), FuzzChain::ScriptPayPubKey(), coinstake, 0, SIGHASH_ALL),
               "the coinstake cannot be signed");
        // The target is asked for the candidate's own time and as proof of stake (the true
        // argument), and the same nBits later goes into the block. A time whose kernel misses the
        // target is skipped, which is the normal case and no error.
        const uint32_t nBits = NextTargetBits(pindexChainTip, true, nTime);
        uint256 hashProof, target;
        if (!CheckProofOfStake(coinstake, nBits, hashProof, target)) continue;
        CBlock block;
        block.hashPrevBlock = hashBestChain;
        block.nTime = nTime;
        block.nBits = nBits;
        // The coinbase has the same time as the coinstake and the block. Its null previous output
        // makes it a coinbase, its script starts with the new block's height, and its single
        // output is worth 0 with an empty script.
        CTransaction coinbase;
        coinbase.nTime = nTime;
        coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX,
                                  CScript().PushNumber(FUZZ_CHAIN_HEIGHT + 1) << std::vector<unsigned char>(4, 0));
        coinbase.vout.emplace_back(0, CScript());
        block.vtx = {coinbase, coinstake};
        // The order matters here: the transactions fix the merkle root, the root is part of the
        // header, and the block hash that key 1 signs covers the header. A change to vtx after
        // this line would invalidate both the root and the signature.
        block.hashMerkleRoot = block.MakeMerkleTree();
        Expect(key1.SignHash(block.GetHash(), block.vchBlockSig), "the stake block cannot be signed");
        // Proves that the block is acceptable, then puts the chain back, so that the caller finds
        // the tip it had before.
        AcceptAsTip(block);
        FuzzChain::Restore();
        return block;
    }
    // Finding no kernel does not fail the run. The returned block has an empty vtx, and the
    // writers test for that before they write a stake seed.
    std::fprintf(stderr, "corpusgen: no stake kernel found; no stake seed written\n");
    return CBlock();
}

// Builds the transactions first, then all blocks that stand on the original tip, and only then
// feeds blocks to the chain, with a Restore after each trial. That order keeps the chain state
// unchanged between seeds: a block made while a trial block was still connected would get the
// wrong parent. On return the chain is as SetUp left it.
ChainSeeds MakeChainSeeds() {
    ChainSeeds c;
    LOCK(cs_main);
    c.funding = FuzzChain::ChainBlock(1).vtx[0];
    const uint32_t t13 = TimeAt(13);
    const CScript& keyHash = FuzzChain::ScriptPayKeyHash();
    // The two outputs add up to FUNDING_VALUE - FEE, which leaves a fee of 10000. The next
    // transaction spends the same output with one output of the same total, which gives the
    // double-spend pair.
    c.spendKeyHash =
        FuzzChain::Spend({{Funding(c, FUNDING_KEYHASH), keyHash}}, {FUNDING_VALUE / 2, FUNDING_VALUE / 2 - FEE}, t13);
    c.spendKeyHashAgain = FuzzChain::Spend({{Funding(c, FUNDING_KEYHASH), keyHash}}, {FUNDING_VALUE - FEE}, t13);
    c.spendMixed = FuzzChain::Spend({{Funding(c, FUNDING_PUBKEY), FuzzChain::ScriptPayPubKey()},
                                     {Funding(c, FUNDING_SCRIPTHASH), FuzzChain::ScriptPayScriptHash()}},
                                    {2 * FUNDING_VALUE - FEE}, t13);
    // Claims 2 * FUNDING_VALUE from an input worth FUNDING_VALUE. The signature is in order; the
    // amounts are what must get it refused.
    c.overspend = FuzzChain::Spend({{Funding(c, FUNDING_KEYHASH), keyHash}}, {2 * FUNDING_VALUE}, t13);
    COutPoint from = Funding(c, FUNDING_LARGE);
    int64_t nValue = FUNDING_LARGE_VALUE;
    // Each round pays one fee and spends what the round before created, so the three values are
    // FUNDING_LARGE_VALUE minus 10000, 20000 and 30000. The new outpoint uses index 0 because
    // these transactions have a single output, and keyHash stays the script to sign for, since
    // Spend's output is signed with it in the next round.
    for (int i = 0; i < 3; i++) {
        nValue -= FEE;
        c.chained.push_back(FuzzChain::Spend({{from, keyHash}}, {nValue}, t13));
        from = COutPoint(c.chained.back().GetHash(), 0);
    }

    // These six blocks are made before any of them is processed, so pindexChainTip is the same
    // parent for all of them.
    c.b13 = FuzzChain::MakeWorkBlock(pindexChainTip, {}, t13);
    c.b13Spend = FuzzChain::MakeWorkBlock(pindexChainTip, {c.spendKeyHash}, t13);
    c.b13Mixed = FuzzChain::MakeWorkBlock(pindexChainTip, {c.spendMixed}, t13);
    c.b13Chained = FuzzChain::MakeWorkBlock(pindexChainTip, c.chained, t13);
    c.b13DoubleSpend = FuzzChain::MakeWorkBlock(pindexChainTip, {c.spendKeyHash, c.spendKeyHashAgain}, t13);
    c.b13Overspend = FuzzChain::MakeWorkBlock(pindexChainTip, {c.overspend}, t13);

    // Each seed that must be accepted is tried here, on a fresh chain each time.
    for (const CBlock* pblock : {&c.b13Spend, &c.b13Mixed, &c.b13Chained}) {
        AcceptAsTip(*pblock);
        FuzzChain::Restore();
    }
    // The bad blocks must be refused by the return value and must also leave the best height
    // alone. If one of them were accepted after a rule change, the generator would stop here
    // instead of writing a seed whose name is no longer true.
    for (const CBlock* pblock : {&c.b13DoubleSpend, &c.b13Overspend}) {
        Expect(!ProcessBlock(nullptr, *pblock), "a bad seed block was accepted");
        Expect(nBestHeight == FUZZ_CHAIN_HEIGHT, "a bad seed block became the tip");
        FuzzChain::Restore();
    }

    // b14 needs the index entry of b13 as its parent, so b13 has to be connected before b14 can be
    // made. b14 also carries spendMixed, whose inputs are still unspent because the plain b13
    // holds no spends.
    CBlockIndexEntry* pindex13 = AcceptAsTip(c.b13);
    c.b14 = FuzzChain::MakeWorkBlock(pindex13, {c.spendMixed}, TimeAt(14));
    AcceptAsTip(c.b14);
    FuzzChain::Restore();

    // A branch from block 10 that overtakes the chain at height 13.
    CBlockIndexEntry* pprev = BlockIndexAtHeight(10);
    // The extra second in the block time, together with the last argument, sets these blocks apart
    // from the chain's own at the same heights. Heights 11 and 12 only match what the chain
    // already has, so the loop asks for acceptance and not for a new tip; the check after the loop
    // demands that the branch has won. The parent is looked up by hash, and at() throws if the
    // accepted block was not indexed.
    for (int32_t nHeight = 11; nHeight <= 14; nHeight++) {
        c.fork.push_back(FuzzChain::MakeWorkBlock(pprev, {}, TimeAt(nHeight) + 1, 1));
        Expect(ProcessBlock(nullptr, c.fork.back()), "a fork block was refused");
        pprev = mapBlockIndex.at(c.fork.back().GetHash());
    }
    Expect(hashBestChain == c.fork.back().GetHash(), "the fork did not become the best chain");
    FuzzChain::Restore();
    // Comes last and works on the restored chain, since MakeStakeBlock reads the current tip for
    // the parent and the target.
    c.stake = MakeStakeBlock(c);
    return c;
}

// Frames a block as one import record: the network magic, a 32-bit size, then the block in disk
// form. The size counts the block alone, without the magic and the size field, so a 300-byte block
// is announced as 300.
std::string ImportRecord(const CBlock& block) {
    const std::string strBlock = Disk(block);
    std::string strRecord(reinterpret_cast<const char*>(pchNetMagic), NET_MAGIC_SIZE);
    strRecord += Disk(static_cast<uint32_t>(strBlock.size()));
    return strRecord + strBlock;
}

// Writes the seeds of the four targets that read blocks and transactions. The same block appears
// in several encodings: Network for process_block, framed records for block_import, and Disk or
// Network behind a selector byte for block_records.
void WriteBlockSeeds(const ChainSeeds& c) {
    Write("process_block", "genesis", Network(FuzzChain::ChainBlock(0)));
    Write("process_block", "extend_tip", Network(c.b13));
    Write("process_block", "spend_key_hash", Network(c.b13Spend));
    Write("process_block", "spend_key_and_script_hash", Network(c.b13Mixed));
    Write("process_block", "chained_spends_of_large_output", Network(c.b13Chained));
    Write("process_block", "double_spend", Network(c.b13DoubleSpend));
    Write("process_block", "overspend", Network(c.b13Overspend));
    Write("process_block", "two_blocks", Network(c.b13, c.b14));
    Write("process_block", "orphan_then_parent", Network(c.b14, c.b13));
    Write("process_block", "side_branch", Network(c.fork[0]));
    Write("process_block", "fork_overtakes", Network(c.fork[0], c.fork[1], c.fork[2], c.fork[3]));
    // vtx is empty when MakeStakeBlock found no kernel; the two stake seeds are then left out.
    // Files from an earlier run are not deleted.
    if (!c.stake.vtx.empty()) {
        Write("process_block", "stake_block", Network(c.stake));
        Write("block_import", "stake_block", ImportRecord(c.stake));
    }

    // Records simply follow one another, with no count or header in front. The next seed puts four
    // stray bytes between two records, so a reader has to search for the next magic instead of
    // expecting it at once.
    Write("block_import", "two_blocks", ImportRecord(c.b13) + ImportRecord(c.b14));
    Write("block_import", "orphan_first_with_junk", ImportRecord(c.b14) + "junk" + ImportRecord(c.b13));
    Write("block_import", "fork_overtakes",
          ImportRecord(c.fork[0]) + ImportRecord(c.fork[1]) + ImportRecord(c.fork[2]) + ImportRecord(c.fork[3]));
    // Halving the finished record keeps its magic and its size field, so the size still announces
    // the whole block although only part of it is there. A reader that takes the size at its word
    // runs into the good record that follows.
    std::string strCut = ImportRecord(c.b13Spend);
    strCut.resize(strCut.size() / 2);
    Write("block_import", "cut_record_then_block", strCut + ImportRecord(c.b13));
    // A magic with the largest 32-bit size and no block at all, followed by a good record: the
    // reader has to reject the size and still find the second record.
    std::string strHuge(reinterpret_cast<const char*>(pchNetMagic), NET_MAGIC_SIZE);
    Write("block_import", "oversized_record_then_block", strHuge + Disk(uint32_t(0xFFFFFFFF)) + ImportRecord(c.b13));

    // Held to the end of the function, because the code below reads the transaction index and the
    // block index.
    LOCK(cs_main);
    // The first byte of a block_records seed selects the record type. The six seeds here use 0 to
    // 5, so renumbering one would hand its bytes to the wrong parser.
    Write("block_records", "network_block", Byte(0) + Network(c.b13Mixed));
    Write("block_records", "disk_blocks", Byte(1) + Disk(FuzzChain::ChainBlock(1)) + Disk(c.b13Spend));
    // Needs a stream of its own, since Network and Disk fix the stream type and have no
    // header-only flag. With the flag set, two blocks written one after the other leave just their
    // two headers.
    CDataStream ssHeader(STREAM_DISK | STREAM_HEADER_ONLY, CLIENT_VERSION_NUMBER);
    ssHeader << c.b13 << FuzzChain::ChainBlock(5);
    Write("block_records", "headers", Byte(2) + ssHeader.UnreadBytes());
    // Declared outside the block because it is used twice below, whole and for its pos member,
    // while the read-only database handle is closed as soon as the entry is read.
    CTxIndexEntry txindex;
    {
        CTxDB txdb("r");
        Expect(txdb.ReadTxIndex(c.funding.GetHash(), txindex), "the funding transaction is not indexed");
    }
    Write("block_records", "tx_index_entry", Byte(3) + Disk(txindex));
    Write("block_records", "stored_block_index", Byte(4) + Disk(CStoredBlockIndex(*BlockIndexAtHeight(5))));
    Write("block_records", "disk_tx_pos", Byte(5) + Disk(txindex.pos));

    // SetMerkleBranch takes a pointer, so the block is kept in a named local. The funding
    // transaction really is in block 1, which makes this a branch that leads to a block of the
    // chain.
    CChainTx confirmed(c.funding);
    const CBlock block1 = FuzzChain::ChainBlock(1);
    confirmed.SetMerkleBranch(&block1);
    Write("chain_tx", "confirmed_coinbase", Disk(confirmed));
    Write("chain_tx", "unconfirmed_spend", Disk(CChainTx(c.spendMixed)));
    // b13Chained was connected only for the trial in MakeChainSeeds and then rolled back. The
    // branch is therefore correct in itself but names a block that the chain does not hold.
    CChainTx branch(c.chained[1]);
    branch.SetMerkleBranch(&c.b13Chained);
    Write("chain_tx", "branch_in_unknown_block", Disk(branch));

    Write("transaction_parse", "coinbase", Network(c.funding));
    Write("transaction_parse", "spend_key_hash", Network(c.spendKeyHash));
    Write("transaction_parse", "spend_key_and_script_hash", Network(c.spendMixed));
    Write("transaction_parse", "overspend", Network(c.overspend));
    // Has the shape of a coinstake (a real input, an empty first output) but is unsigned and was
    // never tested for a kernel. That is enough for a parser, and it makes the seed available even
    // when no stake block was found.
    CTransaction coinstake;
    coinstake.nTime = TimeAt(13);
    coinstake.vin.emplace_back(Funding(c, FUNDING_PUBKEY).hash, Funding(c, FUNDING_PUBKEY).n);
    coinstake.vout.emplace_back();
    coinstake.vout.emplace_back(FUNDING_VALUE, FuzzChain::ScriptPayPubKey());
    Write("transaction_parse", "coinstake_shape", Network(coinstake));
}

// ---- Index records ----

// ---- Peer message seeds (process_message) ----

struct PeerMessage {
    // The payload is already serialized; MessageRecords and MessageWire add framing and nothing
    // else, so a damaged payload passes through them unchanged.
    std::string strCommand, strPayload;
};

// A bit, like the wire flag after it, so the two combine in the seed's first byte: 1 is records
// after the handshake, 3 is wire form after the handshake, and 2 is wire form with the handshake
// still to come.
constexpr unsigned int MESSAGE_FLAG_HANDSHAKE_DONE = 1;
constexpr unsigned int MESSAGE_FLAG_WIRE = 2;

// The record form: command_len command payload_len:uint16 payload, after the flag byte.
std::string MessageRecords(unsigned int nFlags, const std::vector<PeerMessage>& vMessages) {
    // For example, a "tx" message with a payload of 300 bytes after flag byte 1 becomes 01, 02,
    // 't', 'x', 2C, 01 and then the payload. There is no message count; the records run to the end
    // of the seed.
    std::string str = Byte(nFlags);
    for (const PeerMessage& msg : vMessages) {
        // The length field has 16 bits, so 65535 bytes is the limit. Without this check Byte would
        // drop the higher bits, and the rest of the payload would be read as further records.
        Expect(msg.strPayload.size() <= 0xFFFF, "a message seed is too large for the record form");
        str += Byte(static_cast<unsigned int>(msg.strCommand.size())) + msg.strCommand;
        str += Byte(msg.strPayload.size() & 0xFF) + Byte(msg.strPayload.size() >> 8) + msg.strPayload;
    }
    return str;
}

// The wire form: each message framed as a peer sends it (header with the network's magic and the checksum).
std::string MessageWire(unsigned int nFlags, const std::vector<PeerMessage>& vMessages) {
    // The wire bit is set here, so callers pass only the handshake flag. The flag byte stands once
    // at the very front, which is why callers that join two results strip it from the second with
    // substr(1).
    std::string str = Byte(nFlags | MESSAGE_FLAG_WIRE);
    for (const PeerMessage& msg : vMessages) {
        // The header is built from the command and the size alone; the checksum over the payload
        // has to be added before the header is serialized, or the receiver would discard the
        // message.
        CMessageHeader hdr(msg.strCommand.c_str(), static_cast<unsigned int>(msg.strPayload.size()));
        hdr.nChecksum = MessageChecksum(msg.strPayload.data(), msg.strPayload.size());
        str += Network(hdr) + msg.strPayload;
    }
    return str;
}

// Writes the message scenarios in both forms, then the ones that make sense only as wire bytes
// because they damage or cut the framing. Order within a scenario carries the meaning: the fork
// blocks come parent first, whereas the orphan seeds send children before their parents.
void WriteMessageSeeds(const ChainSeeds& c) {
    // A version message of protocol 60013 from a peer at 198.51.100.99 whose chain is at height 12.
    const Bytes vchVersion =
        ParseHexBytes("6dea0000010000000000000000105e5f00000000010000000000000000000000000000000000ffffcb"
                      "00710923ae010000000000000000000000000000000000ffffc633640723ae63000000000000000a2f"
                      "706565723a312e302f0c000000");
    // Used by the one seed that starts without the handshake flag. The version message comes first
    // and verack, which has no payload, follows it.
    const std::vector<PeerMessage> vHandshake = {{"version", Str(vchVersion)}, {"verack", ""}};
    const auto block = [](const CBlock& b) { return PeerMessage{"block", Network(b)}; };
    const auto tx = [](const CTransaction& t) { return PeerMessage{"tx", Network(t)}; };
    // A getdata payload is a list of inventory entries, so even a single request is wrapped in a
    // vector to get its count in front.
    const auto getdata = [](int nType, const uint256& hash) {
        return PeerMessage{"getdata", Network(std::vector<CInv>{CInv(nType, hash)})};
    };
    const unsigned int done = MESSAGE_FLAG_HANDSHAKE_DONE;
    const std::vector<std::pair<std::string, std::vector<PeerMessage>>> vSeeds = {
        {"block_with_spend", {block(c.b13Spend)}},
        {"block_with_mixed_spend", {block(c.b13Mixed)}},
        {"block_double_spend", {block(c.b13DoubleSpend)}},
        {"blocks_fork_overtakes", {block(c.fork[0]), block(c.fork[1]), block(c.fork[2]), block(c.fork[3])}},
        {"blocks_orphan_then_parent", {block(c.b14), block(c.b13)}},
        {"tx_to_pool_then_served", {tx(c.spendKeyHash), getdata(MSG_TX, c.spendKeyHash.GetHash())}},
        {"tx_orphans_then_parent", {tx(c.chained[2]), tx(c.chained[1]), tx(c.chained[0])}},
        {"tx_double_spend_in_pool", {tx(c.spendKeyHash), tx(c.spendKeyHashAgain)}},
        {"tx_then_block_confirming", {tx(c.spendMixed), block(c.b13Mixed)}},
        {"tx_overspend", {tx(c.overspend)}},
    };
    // Both files carry the same messages, so the record reader and the wire parser are driven
    // through the same scenarios. Because of the record form, every payload listed above has to
    // stay within 65535 bytes.
    for (const auto& [strName, vMessages] : vSeeds) {
        Write("process_message", strName, MessageRecords(done, vMessages));
        Write("process_message", "wire_" + strName, MessageWire(done, vMessages));
    }
    if (!c.stake.vtx.empty()) Write("process_message", "wire_stake_block", MessageWire(done, {block(c.stake)}));
    // A copy, extended by a ping with an 8-byte number and a transaction. It is sent with flags 0,
    // so the transaction is reached only after the handshake messages in the seed have been
    // handled.
    std::vector<PeerMessage> vGreeting = vHandshake;
    vGreeting.push_back({"ping", Disk(uint64_t(5))});
    vGreeting.push_back(tx(c.spendKeyHash));
    Write("process_message", "wire_handshake_then_tx", MessageWire(0, vGreeting));

    // The message loop's own refusals: a wrong magic ends the pass, a bad header or checksum skips the message, a
    // payload shorter than its block throws inside the dispatch.
    std::string strBadMagic = MessageWire(done, {tx(c.spendKeyHash)});
    // Index 0 is the flag byte, so index 1 is the first byte of the magic. Flipping a bit instead
    // of storing a constant makes sure that the byte changes, whatever the magic is.
    strBadMagic[1] ^= 0x01;
    Write("process_message", "wire_wrong_magic", strBadMagic + MessageWire(done, {tx(c.spendMixed)}).substr(1));
    std::string strBadChecksum = MessageWire(done, {tx(c.spendKeyHash)});
    // The header starts at index 1 and holds 4 bytes of magic, 12 of command and 4 of size before
    // the checksum, and 4 + 12 + 4 = 20. So this flips a bit in the checksum's first byte and
    // leaves the size intact, which lets the parser step over the message to the next one.
    strBadChecksum[1 + 20] ^= 0x01;
    Write("process_message", "wire_bad_checksum_then_tx",
          strBadChecksum + MessageWire(done, {tx(c.spendMixed)}).substr(1));
    std::string strBadCommand = MessageWire(done, {{"inv", Network(std::vector<CInv>())}});
    // The command field starts at index 5, after the flag byte and the magic, and "inv" fills 5 to
    // 7, so index 8 is the first byte past the name. The checksum covers the payload only and
    // stays right, which leaves the command field as the single reason for refusal.
    strBadCommand[1 + 4 + 3] = 0x01; // a control byte after the command's NUL
    Write("process_message", "wire_bad_command_then_tx",
          strBadCommand + MessageWire(done, {tx(c.spendMixed)}).substr(1));
    // The block is halved before framing, so the size and the checksum match the shortened payload
    // and the message passes the framing checks. The failure comes later, when the block is
    // deserialized, and the transaction behind it shows whether the loop goes on.
    const std::string strBlock = Network(c.b13Spend);
    Write("process_message", "wire_block_cut_short",
          MessageWire(done, {{"block", strBlock.substr(0, strBlock.size() / 2)}, tx(c.spendMixed)}));
    Write("process_message", "wire_incomplete_last",
          MessageWire(done, {tx(c.spendMixed), block(c.b13)}).substr(0, 200));
}

// Writes small edit descriptions, not whole indexes: a leading byte selects the kind of edit, and
// its operands follow. An empty seed asks for no edit. The selectors and operand widths must agree
// with what the target reads.
void WriteIndexSeeds() {
    // Joins the parts without separators. They are taken as std::string, so the many zero bytes
    // among them are kept. The height_changed seed, for example, is three single bytes and an
    // 8-byte number, 11 bytes in all.
    const auto ops = [](std::initializer_list<std::string> parts) {
        std::string s;
        for (const std::string& part : parts)
            s += part;
        return s;
    };
    const std::string field = Byte(0);
    Write("index_records", "unchanged", "");
    Write("index_records", "height_changed", ops({field, Byte(5), Byte(2), Disk(uint64_t(100))}));
    Write("index_records", "previous_is_later_block", ops({field, Byte(3), Byte(6), Disk(uint64_t(8))}));
    Write("index_records", "next_file", ops({field, Byte(12), Byte(0), Disk(uint64_t(2))}));
    Write("index_records", "block_position_moved", ops({field, Byte(11), Byte(1), Disk(uint64_t(7))}));
    Write("index_records", "stake_flag_set", ops({field, Byte(9), Byte(3), Disk(uint64_t(1))}));
    Write("index_records", "raw_short_record", ops({Byte(1), Disk(uint256(77)), Network(Bytes(10, 0x42))}));
    Write("index_records", "best_chain_lower", ops({Byte(2), Byte(6)}));
    Write("index_records", "checkpoint_above_tip_moved", ops({Byte(2), Byte(4), Byte(3), Byte(9)}));
    Write("index_records", "invalid_trust", ops({Byte(4), Network(Bytes{0xff, 0xff, 0x7f})}));
    Write("index_records", "middle_block_erased", ops({Byte(5), Byte(6)}));
    // The operand is one past the tip's height and so outside the range of block heights, unlike
    // the 6 in the seed before, which lies inside the chain.
    Write("index_records", "best_chain_erased", ops({Byte(5), Byte(FUZZ_CHAIN_HEIGHT + 1)}));
    // Key and value are given raw, each as a byte vector with its own length in front. The 18
    // inside the key is the length of the name that follows it, as a serialized string carries it,
    // so a change of the name must change that number too. The value has 32 bytes, the width of a
    // hash.
    Write("index_records", "raw_checkpoint_unknown",
          ops({Byte(6),
               Network(
                   Bytes{18, 'h', 'a', 's', 'h', 'S', 'y', 'n', 'c', 'C', 'h', 'e', 'c', 'k', 'p', 'o', 'i', 'n', 't'}),
               Network(Bytes(32, 0x11))}));
    Write("index_records", "tip_record_byte_flipped", ops({Byte(7), Byte(12), Byte(50), Byte(0xff)}));
    Write("index_records", "genesis_record_byte_flipped", ops({Byte(7), Byte(0), Byte(200), Byte(0x01)}));
}

// ---- Checkpoints ----

void WriteCheckpointSeeds(const ChainSeeds& c) {
    // Hashes of the fuzz chain, with the height as the index, so hashes[5] is block 5.
    const std::vector<uint256>& hashes = FuzzChain::ChainHashes();
    // A new random key each run, unlike the fixture keys, so the seed that holds its signature
    // differs after a rerun.
    CKey other;
    other.MakeNewKey(false);
    CSyncCheckpoint foreign;
    foreign.SetBody(hashes[5]);
    // Signs the double SHA-256 of the serialized body. The signature is thus correct for the body
    // but comes from a key made up here, so the refusal has to come from the key comparison in the
    // signature check, not from a malformed message.
    Expect(other.SignHash(DoubleSha256(foreign.vchBody.begin(), foreign.vchBody.end()), foreign.vchSignature),
           "signing failed");
    Write("sync_checkpoint", "payload_foreign_key", Byte(0) + Network(foreign));
    // The body goes in bare, without the length that Network would put before a vector: the
    // selector byte is followed by nothing but the body. The next seed keeps its first 20 bytes to
    // get a body that ends too early.
    Write("sync_checkpoint", "body_block_5", Byte(1) + Str(foreign.vchBody));
    Write("sync_checkpoint", "body_short", Byte(1) + Str(Bytes(foreign.vchBody.begin(), foreign.vchBody.begin() + 20)));
    // All step seeds start with this selector; the steps follow one after another, some of them
    // with a serialized hash or block as operand.
    const std::string steps = Byte(2);
    Write("sync_checkpoint", "steps_along_chain",
          steps + Byte(0) + Byte(0) + Byte(10) + Byte(0) + Byte(5) + Byte(0) + Byte(12));
    Write("sync_checkpoint", "steps_pending_then_block",
          steps + Byte(1) + Byte(1) + Network(c.b13.GetHash()) + Byte(2) + Network(c.b13));
    Write("sync_checkpoint", "steps_fork_by_checkpoint",
          steps + Byte(0) + Byte(2) + Network(c.fork[0]) + Byte(2) + Network(c.fork[1]) + Byte(3) + Byte(1));
    Write("sync_checkpoint", "steps_conflicting",
          steps + Byte(2) + Byte(0) + Byte(11) + Byte(2) + Network(c.fork[0]) + Byte(3) + Byte(0));
    Write("sync_checkpoint", "steps_damaged_signature", steps + Byte(0) + Byte(0x80) + Byte(10));

    Write("checkpoint_texts", "policy_advisory", Byte(0) + "advisory");
    Write("checkpoint_texts", "policy_permissive", Byte(0) + "permissive");
    Write("checkpoint_texts", "policy_other", Byte(0) + "Strict ");
    Write("checkpoint_texts", "key_text_not_hex", Byte(1) + "not a key");
    // The locked buffer is a different type from Bytes, so the key is copied by iterators before
    // it is turned into hex. It belongs to a fixed test key and decodes as a private key, but as
    // another one than the master key.
    const CLockedBytes derOther = FixtureKey(1).GetPrivKey();
    Write("checkpoint_texts", "key_text_other_key", Byte(5) + ToHexString(Bytes(derOther.begin(), derOther.end())));
    Write("checkpoint_texts", "master_key_text", Byte(2));
    // The edit puts a 'g' into the text. That is no hexadecimal digit, so the edited text cannot
    // be decoded as hex any more.
    Write("checkpoint_texts", "master_key_text_edited", Byte(2) + Byte(128) + "g");
    Write("checkpoint_texts", "master_key_text_spaced_cut", Byte(6) + Byte(0) + " " + Byte(200));
    Write("checkpoint_texts", "master_key_der_edited", Byte(3) + Byte(10) + Byte(0x01));
}

// ---- Scripts and signatures ----

// A signature item: DER signature of the digest and the hash-type byte.
Bytes SignedItem(const CKey& key, const CScript& scriptCode, const CTransaction& tx, unsigned int nIn, int nHashType) {
    // The hash type enters the signature twice: as part of the digest, and as the byte appended
    // after the DER data, from which the verifier learns it. For a script-hash output, scriptCode
    // must be the redeem script and not the output's script.
    Bytes vchSig;
    Expect(key.SignHash(SignatureHash(scriptCode, tx, nIn, nHashType), vchSig), "signing failed");
    vchSig.push_back(static_cast<unsigned char>(nHashType));
    return vchSig;
}

// Lays out a verification case: a mode byte, the hash type, the input index, the transaction, the
// length of scriptSig in two bytes (low byte first), scriptSig, and scriptPubKey, which runs to
// the end and needs no length. A hash type of 0 stands for none given and selects mode 1; any
// other value selects mode 3.
std::string ScriptPairInput(const CTransaction& tx, unsigned int nIn, const CScript& scriptSig,
                            const CScript& scriptPubKey, int nHashType = 0) {
    std::string s = Byte(nHashType != 0 ? 3 : 1) + Byte(nHashType) + Byte(nIn) + Network(tx);
    s += Byte(scriptSig.size() & 0xff) + Byte(scriptSig.size() >> 8);
    return s + Str(scriptSig) + Str(scriptPubKey);
}

// Covers scripts, signatures, keys and their text forms. Most signatures come from the fixture
// keys and are valid for their transaction, so that a mutation starts from input that reaches the
// deep checks. It changes the global fTestNet on the way and leaves it true.
void WriteScriptSeeds(const ChainSeeds& c) {
    const CKey key1 = FixtureKey(1), key2 = FixtureKey(2), key3 = FixtureKey(3);
    const CScript& keyHash = FuzzChain::ScriptPayKeyHash();
    const CScript& payKey = FuzzChain::ScriptPayPubKey();
    const CScript& scriptHash = FuzzChain::ScriptPayScriptHash();
    const uint32_t t13 = TimeAt(13);

    struct HashTypeCase {
        const char* pszName;
        int nHashType;
    };
    // One spend per hash type, signed with that type. It has two outputs, so the SINGLE variants
    // find an output at index 0 for their input 0.
    for (const HashTypeCase& h :
         {HashTypeCase{"all", SIGHASH_ALL}, HashTypeCase{"none", SIGHASH_NONE}, HashTypeCase{"single", SIGHASH_SINGLE},
          HashTypeCase{"all_anyonecanpay", SIGHASH_ALL | SIGHASH_ANYONECANPAY},
          HashTypeCase{"single_anyonecanpay", SIGHASH_SINGLE | SIGHASH_ANYONECANPAY}}) {
        const CTransaction tx = FuzzChain::Spend({{Funding(c, FUNDING_KEYHASH), keyHash}},
                                                 {FUNDING_VALUE / 2, FUNDING_VALUE / 2 - FEE}, t13, h.nHashType);
        Write("verify_script_pair", std::string("key_hash_") + h.pszName,
              ScriptPairInput(tx, 0, tx.vin[0].scriptSig, keyHash));
    }
    // SINGLE for an input without an output at its index signs the digest 1.
    const CTransaction txTwoIn =
        FuzzChain::Spend({{Funding(c, FUNDING_KEYHASH), keyHash}, {Funding(c, FUNDING_PUBKEY), payKey}},
                         {FUNDING_VALUE}, t13, SIGHASH_SINGLE);
    Write("verify_script_pair", "single_past_outputs", ScriptPairInput(txTwoIn, 1, txTwoIn.vin[1].scriptSig, payKey));
    // The same transaction, now with input 0, which does have an output at its index, and with the
    // hash type passed on, which switches the seed to mode 3.
    Write("verify_script_pair", "hash_type_given",
          ScriptPairInput(txTwoIn, 0, txTwoIn.vin[0].scriptSig, keyHash, SIGHASH_SINGLE));
    Write("verify_script_pair", "script_hash_multisig",
          ScriptPairInput(c.spendMixed, 1, c.spendMixed.vin[1].scriptSig, scriptHash));
    Write("verify_script_pair", "pay_to_key", ScriptPairInput(c.spendMixed, 0, c.spendMixed.vin[0].scriptSig, payKey));
    // The script is the right one for the signature, but the signature was made for input 0 and is
    // offered for input 1. The digest depends on the input index, so the check must fail although
    // key and transaction match.
    Write("verify_script_pair", "wrong_input", ScriptPairInput(c.spendMixed, 1, c.spendMixed.vin[0].scriptSig, payKey));
    // Evaluates 1 2 ADD 3 EQUAL, which leaves true on the stack without any signature. Mode 0
    // takes no transaction, so the script length follows directly after the three leading bytes.
    const CScript scriptSigPlain = CScript() << OP_1 << OP_2;
    const CScript scriptPubKeyPlain = CScript() << OP_ADD << OP_3 << OP_EQUAL;
    Write("verify_script_pair", "fixed_spend_arithmetic",
          Byte(0) + Byte(0) + Byte(0) + Byte(scriptSigPlain.size()) + Byte(0) + Str(scriptSigPlain) +
              Str(scriptPubKeyPlain));

    // Partial signatures for the merge.
    const CScript multisig = CScript() << OP_2 << key1.GetPubKey().Raw() << key2.GetPubKey().Raw()
                                       << key3.GetPubKey().Raw() << OP_3 << OP_CHECKMULTISIG;
    // The previous outputs are invented and exist nowhere on the chain; merging needs just the
    // transaction and the output script. There are two inputs because the cases below sign for
    // index 0 as well as index 1.
    CTransaction tx;
    tx.nTime = FIXTURE_TX_TIME;
    tx.vin.emplace_back(uint256(0x1234), 0);
    tx.vin.emplace_back(uint256(0x5678), 1);
    tx.vout.emplace_back(FUNDING_VALUE, keyHash);
    // Captures tx by reference. The partial signatures below are made over the same tx, so it must
    // not change between the calls. The scripts go in as byte vectors to get a length each, since
    // three of them follow one another.
    const auto merge = [&](const char* pszName, unsigned int nIn, const CScript& scriptPubKey, const CScript& a,
                           const CScript& b) {
        Write("merge_script_sigs", pszName, Network(tx, uint32_t(nIn), Vch(scriptPubKey), Vch(a), Vch(b)));
    };
    // The script asks for two of three keys, and each side brings one signature, by key 1 and by
    // key 3; only merged do they satisfy it. OP_0 fills the extra stack item that CHECKMULTISIG
    // removes.
    merge("multisig_two_halves", 0, multisig, CScript() << OP_0 << SignedItem(key1, multisig, tx, 0, SIGHASH_ALL),
          CScript() << OP_0 << SignedItem(key3, multisig, tx, 0, SIGHASH_ALL));
    // The output holds just the hash of the multisig script. The two sides below therefore sign
    // over the multisig itself and push it as their last item.
    const CScript scriptHashMultisig = [&] {
        CScript script;
        script.PayToDestination(CDestination(CScriptID(KeyHash160(multisig.begin(), multisig.end()))));
        return script;
    }();
    // The side given first holds the signature of key 2 and the other that of key 1, the reverse
    // of the key order that CHECKMULTISIG requires, so joining the sides as they come would not
    // do. The hash types differ as well, so each signature has to be checked with its own.
    merge("script_hash_two_halves", 1, scriptHashMultisig,
          CScript() << OP_0 << SignedItem(key2, multisig, tx, 1, SIGHASH_ALL) << Vch(multisig),
          CScript() << OP_0 << SignedItem(key1, multisig, tx, 1, SIGHASH_NONE) << Vch(multisig));
    merge("key_hash_one_empty", 0, keyHash, CScript(),
          CScript() << SignedItem(key1, keyHash, tx, 0, SIGHASH_ALL) << key1.GetPubKey().Raw());
    // The junk has the length of a typical DER signature and begins with its tag byte 0x30, so
    // length and first byte do not give it away; a merge has to verify it to prefer the real
    // signature.
    merge("pay_to_key_and_junk", 1, payKey, CScript() << SignedItem(key1, payKey, tx, 1, SIGHASH_SINGLE),
          CScript() << Bytes(71, 0x30));

    Write("script_parse", "key_hash", Byte(0) + Str(keyHash));
    Write("script_parse", "pay_to_key", Byte(0) + Str(payKey));
    Write("script_parse", "script_hash", Byte(0) + Str(scriptHash));
    Write("script_parse", "multisig_remove_key",
          Byte(34) + Str(CScript() << key2.GetPubKey().Raw()).substr(0, 2) + Str(multisig));
    // The count 3 is followed by the first three bytes of the signature script and then by the
    // whole script, so the short piece is certain to occur at the start of the long one.
    Write("script_parse", "signature_script",
          Byte(3) + Str(c.spendMixed.vin[1].scriptSig).substr(0, 3) + Str(c.spendMixed.vin[1].scriptSig));
    Write("script_parse", "null_data", Byte(0) + Str(CScript() << OP_RETURN << Bytes(20, 0xab)));
    Write("script_parse", "pushdata_forms",
          Byte(0) + Str(Bytes{0x4c, 0x01, 0x07, 0x4d, 0x02, 0x00, 0x01, 0x02, 0x4e, 0x01, 0x00, 0x00, 0x00, 0x09}));

    // Keys and signatures.
    // The uncompressed form only: a compressed DER private key loads as a key whose secret does not match its
    // own public key, which the target reports (kept out of the corpus until the key module is mended).
    const CLockedBytes der = FixtureKey(1, false).GetPrivKey();
    Write("key_parsing", "der_private_key", Str(Bytes(der.begin(), der.end())));
    Write("key_parsing", "compressed_public_key", Str(key1.GetPubKey().Raw()));
    Write("key_parsing", "uncompressed_public_key", Str(FixtureKey(1, false).GetPubKey().Raw()));
    // Reused for both kinds of signature, so each has to be written out before the next signing
    // call replaces it.
    Bytes vchSig;
    Expect(key1.SignHash(uint256(7), vchSig), "signing failed");
    Write("key_parsing", "der_signature", Str(vchSig));
    Expect(key1.SignCompact(uint256(7), vchSig), "compact signing failed");
    Write("key_parsing", "compact_signature", Str(vchSig));
    bool fCompressed = false;
    const CLockedBytes secret = key1.GetSecret(fCompressed);
    Write("key_parsing", "secret", Str(Bytes(secret.begin(), secret.end())));
    // Salt and cipher text are filler bytes of fixed length, enough for a record that parses. One
    // iteration keeps a key derivation from this record cheap.
    CMasterKey masterKey;
    masterKey.vchSalt = Bytes(8, 0x5a);
    masterKey.vchCryptedKey = Bytes(48, 0x33);
    masterKey.nDeriveIterations = 1;
    Write("key_parsing", "master_key_record", Disk(masterKey));

    // Key-store records: flags, public key, secret (plain: encrypted by the target).
    const auto record = [](uint8_t flags, const Bytes& pub, const Bytes& sec) {
        // The lengths take one byte each, so a part may have at most 255 bytes. A compressed key
        // with its secret gives 1 + 1 + 33 + 1 + 32 = 68 bytes, and an empty part is a lone zero
        // length.
        return Byte(flags) + Byte(pub.size()) + Str(pub) + Byte(sec.size()) + Str(sec);
    };
    const Bytes vchSecret1(secret.begin(), secret.end());
    const CLockedBytes secret2 = key2.GetSecret(fCompressed);
    const Bytes vchSecret2(secret2.begin(), secret2.end());
    Write("keystore_records", "plain_secret", record(1, key1.GetPubKey().Raw(), vchSecret1));
    // Pairs the secret of key 1 with the public key of key 2, so the record is well formed and
    // fails only when the two are compared.
    Write("keystore_records", "wrong_public_key", record(1, key2.GetPubKey().Raw(), vchSecret1));
    Write("keystore_records", "two_records_same_key",
          record(1, key1.GetPubKey().Raw(), vchSecret1) + record(3, Bytes(), vchSecret2));
    Write("keystore_records", "cipher_text", record(0, key3.GetPubKey().Raw(), Bytes(48, 0x77)));

    // Texts.
    for (bool fTest : {false, true}) {
        // The encoders below read this global for their version byte, so the same key gives a
        // different text in each round. The leading byte of the seed records the setting under
        // which its text was made.
        fTestNet = fTest;
        const std::string strNet = fTest ? "_test" : "_main";
        Write("base58", "key_address" + strNet,
              Byte(fTest) + CBase58Address(CDestination(key1.GetPubKey().ComputeKeyID())).Encode());
        Write("base58", "script_address" + strNet,
              Byte(fTest) +
                  CBase58Address(CDestination(CScriptID(KeyHash160(multisig.begin(), multisig.end())))).Encode());
        Write("base58", "secret" + strNet, Byte(fTest) + CBase58Secret(vchSecret1, true).Encode());
    }
    // The addresses and secrets that the command seeds encode later depend on this setting, so the
    // function must not leave it at the main network.
    fTestNet = true;
    Write("base58", "not_base58", Byte(0) + " 0OIl+/ ");
    CStealthAddress stealth;
    stealth.vchScanPubKey = key1.GetPubKey().Raw();
    stealth.vchSpendPubKey = key2.GetPubKey().Raw();
    Write("stealth_text", "address", Byte(0) + stealth.ToBase58());
    // The address body put together by hand instead of through ToBase58: 2 + 33 + 1 + 33 + 1 + 1 =
    // 71 bytes. The public keys are compressed and stand without a length, so an uncompressed key
    // here would shift all fields after it.
    Bytes body = {0x2a, 0x00};
    body.insert(body.end(), stealth.vchScanPubKey.begin(), stealth.vchScanPubKey.end());
    body.push_back(1);
    body.insert(body.end(), stealth.vchSpendPubKey.begin(), stealth.vchSpendPubKey.end());
    body.push_back(1);
    body.push_back(0);
    Write("stealth_text", "checksummed_body", Byte(1) + Str(body));
    Write("stealth_text", "secret_and_point", Byte(0) + Str(vchSecret1) + Str(key2.GetPubKey().Raw()));
}

// Seeds that need no chain state apart from the headers of the scrypt targets. Literals with zero
// bytes in them are built with an explicit length, because a std::string made from a plain literal
// ends at the first zero; such a length must be adjusted whenever its literal changes.
void WriteTextSeeds() {
    // The text before the first zero byte is the configuration file, and the arguments after it
    // are separated by zero bytes. The first operand must be a std::string, otherwise adding '\0'
    // would be pointer arithmetic on the literal.
    Write("options", "config_and_arguments",
          std::string("testnet=1\nrpcuser=user\n# a comment\n\n  dbcache = 100  \naddnode=1.2.3.4\naddnode=5.6.7.8\n") +
              '\0' + "-datadir=/nonexistent" + '\0' + "-noconnect" + '\0' + "--rpcport=1");
    Write("options", "config_bad_line", std::string("listen=1\nno equals sign here\n"));
    // Starts with the separator, so the configuration part is empty and all the rest is arguments.
    Write("options", "arguments_only", std::string(1, '\0') + "-testnet" + '\0' + "-checklevel=6" + '\0' + "stray");

    Write("text_encodings", "money", "1234.56789");
    Write("text_encodings", "hex_and_uint", "0x00000000000000000000000000000000000000000000000000000000deadbeef");
    Write("text_encodings", "base64", "VG92YWxpbnQgZnV6eg==");
    Write("text_encodings", "base32", "orxwmylmnfxhi===");
    Write("text_encodings", "wildcard", std::string("192.168.*.?") + '\0' + "192.168.10.7");

    Write("bignum", "small_numbers", std::string("\x02\x34\x12\x00\x00\x1d\x1f\x05\x80", 9));
    Write("bignum", "compact_target", std::string("\x00\xff\xff\x00\x1d\x08\x01\x02", 8));
    Write("bignum", "negative_and_large",
          std::string("\x09\x01\x02\x03\x04\x05\x06\x07\x08\x89\xff\xff\x7f\x21\x40\xff\xff", 17));

    Write("stream_readers", "compact_sizes",
          std::string("\x00\x01\xfc\xfd\xfd\x00\xfe\x00\x00\x01\x00\xff\x00\x00\x00\x00\x01\x00\x00\x00", 20));
    // The literal is split after \x03 because a hex escape takes in all hex digits that follow,
    // and a, b and c are such digits. The \x05 before hello needs no split, since h is none.
    Write("stream_readers", "strings",
          std::string("\x01\x03"
                      "abc"
                      "\x00\x05hello",
                      12));
    Write("stream_readers", "nested_vectors", std::string("\x03\x02\x01\x41\x00\x02\x42\x43", 8));
    Write("stream_readers", "string_set",
          std::string("\x04\x02\x01"
                      "b"
                      "\x01"
                      "a",
                      7));
    Write("stream_readers", "items", std::string("\x05\x01\x02\x00\x00\x00", 6) + std::string(32, '\x11'));
    Write("stream_readers", "file_stream", std::string("\x07\x01\x01\x01\x78\x02hi\x01\x01z", 12));

    // The first byte, 8, is the length of the password; what remains after it is the salt.
    Write("scrypt_oracle", "password_and_salt", std::string("\x08") + "password" + "NaCl");
    // A serialized block starts with its header, and the header has 80 bytes, so the cut leaves
    // exactly the input of the proof-of-work hash.
    Write("scrypt_oracle", "block_header", Disk(FuzzChain::ChainBlock(0)).substr(0, 80));

    std::string strHeaders;
    // Heights 0 to 12 inclusive give 13 headers of 80 bytes, 1040 bytes in all, so byte 80 * n is
    // the start of the header at height n.
    for (int32_t nHeight = 0; nHeight <= FUZZ_CHAIN_HEIGHT; nHeight++)
        strHeaders += Disk(FuzzChain::ChainBlock(nHeight)).substr(0, 80);
    Write("scrypt_batch", "chain_headers", strHeaders);
    Write("scrypt_batch", "one_header", strHeaders.substr(0, 80));
    // Starts at the header of block 1 and takes 130 bytes: that header whole and the first 50
    // bytes of the next, so the batch has a remainder that is no full header.
    Write("scrypt_batch", "header_and_part", strHeaders.substr(80, 130));

    Write("verify_differential", "raw_signature", std::string(1, '\x00') + std::string(70, '\x30'));
    Write("verify_differential", "fixed_signature_edited", std::string("\x20\x01\x03\x05\x00\x41", 6));
    Write("verify_differential", "fresh_signature_high_s", std::string("\x61\x01\x01\x02\x00", 5));
    Write("verify_differential", "public_key_and_hash",
          std::string(1, '\x12') + Str(FixtureKey(4).GetPubKey().Raw()) + std::string(32, '\x07') +
              std::string(70, '\x30'));
}

} // namespace

// ---- Raw-transaction command seeds: the command byte, the mode byte, then a JSON parameter array (even mode) or
// raw transaction bytes (odd mode) ----

enum RawTxCommand : unsigned int {
    // The enumerators are written into the seeds as the command byte, 0 for this one up to 5 for
    // RAW_SEND_TX. Their order must match the target's; inserting one in the middle would send the
    // later seeds to other commands.
    RAW_DECODE_SCRIPT,
    RAW_DECODE_TX,
    RAW_CREATE_TX,
    RAW_SIGN_TX,
    RAW_GET_TX,
    RAW_SEND_TX
};
// Odd modes: the hash-type name (mode >> 1) % 7 of the target's list.
constexpr unsigned int RAW_MODE_JSON = 0, RAW_MODE_ALL = 1, RAW_MODE_SINGLE = 5, RAW_MODE_BOGUS_HASH_TYPE = 13;

// The compression flag that GetSecret reports is handed on to the encoder, so a key read back from
// this text yields the same form of public key and with it the same address.
std::string Wif(const CKey& key) {
    bool fCompressed = false;
    const CLockedBytes vchSecret = key.GetSecret(fCompressed);
    return CBase58Secret(vchSecret, fCompressed).Encode();
}

// Describes a previous output as the signing command expects it. The redeem script is added only
// when a pointer is given, so the field is absent, not empty, for outputs that need none.
JsonValue PrevOutJson(const COutPoint& outpoint, const CScript& scriptPubKey, const CScript* pRedeem = nullptr) {
    JsonObject prevOut;
    prevOut.push_back("txid", outpoint.hash.ToHex());
    prevOut.push_back("vout", outpoint.n);
    prevOut.push_back("scriptPubKey", ToHexString(scriptPubKey));
    if (pRedeem != nullptr) prevOut.push_back("redeemScript", ToHexString(*pRedeem));
    return prevOut;
}

// The parameters follow the command and mode bytes as compact JSON text, without a length. Seeds
// with raw transaction bytes bypass this helper and call Write with an odd mode.
void WriteRawTxSeed(const std::string& strName, RawTxCommand command, const JsonArray& params) {
    Write("raw_transaction_rpc", strName, Byte(command) + Byte(RAW_MODE_JSON) + WriteJsonCompact(params));
}

// Writes seeds for the six raw-transaction commands, as JSON parameters and as raw bytes. The
// signing seeds share one unsigned transaction and derive partly signed and shortened variants
// from it.
void WriteRawTransactionRpcSeeds(const ChainSeeds& c) {
    const CKey key1 = FixtureKey(1), key2 = FixtureKey(2);
    const std::string strWif1 = Wif(key1), strWif2 = Wif(key2);
    const std::string strAddr2 = CBase58Address(CDestination(key2.GetPubKey().ComputeKeyID())).Encode();
    const COutPoint keyHash = Funding(c, FUNDING_KEYHASH), scriptHash = Funding(c, FUNDING_SCRIPTHASH);

    WriteRawTxSeed("decode_key_hash_script", RAW_DECODE_SCRIPT, {ToHexString(FuzzChain::ScriptPayKeyHash())});
    WriteRawTxSeed("decode_multisig_script", RAW_DECODE_SCRIPT, {ToHexString(FuzzChain::RedeemScriptMultisig())});
    WriteRawTxSeed("decode_empty_script", RAW_DECODE_SCRIPT, {""});
    WriteRawTxSeed("decode_spend", RAW_DECODE_TX, {ToHexString(Network(c.spendMixed))});
    Write("raw_transaction_rpc", "decode_raw_coinbase", Byte(RAW_DECODE_TX) + Byte(RAW_MODE_ALL) + Network(c.funding));

    JsonObject outputs;
    outputs.push_back(strAddr2, 1.5);
    JsonObject input;
    input.push_back("txid", keyHash.hash.ToHex());
    input.push_back("vout", keyHash.n);
    WriteRawTxSeed("create_payment", RAW_CREATE_TX, {JsonArray{input}, outputs});
    // A copy of the outputs with a second entry under the same address. The seed relies on the
    // object keeping both pairs, 1.5 and 2, in its text, so that the command itself has to deal
    // with the duplicate.
    JsonObject twice = outputs;
    twice.push_back(strAddr2, 2);
    WriteRawTxSeed("create_duplicate_address", RAW_CREATE_TX, {JsonArray{input}, twice});

    // An unsigned spend of the key-hash and the script-hash funding outputs, and its two halves.
    CTransaction txUnsigned;
    txUnsigned.nTime = FUZZ_CHAIN_CLOCK;
    txUnsigned.vin.emplace_back(keyHash.hash, keyHash.n);
    txUnsigned.vin.emplace_back(scriptHash.hash, scriptHash.n);
    txUnsigned.vout.emplace_back(FUNDING_VALUE, FuzzChain::ScriptPayKeyHash());
    const std::string strUnsigned = ToHexString(Network(txUnsigned));
    // Describes only the script-hash output, whose redeem script cannot be learned from the chain.
    // The key-hash output is left for the command to find by itself.
    const JsonArray prevOuts{
        PrevOutJson(scriptHash, FuzzChain::ScriptPayScriptHash(), &FuzzChain::RedeemScriptMultisig())};
    WriteRawTxSeed("sign_with_key_and_redeem_script", RAW_SIGN_TX, {strUnsigned, prevOuts, JsonArray{strWif1}});
    WriteRawTxSeed("sign_single_with_two_keys", RAW_SIGN_TX,
                   {strUnsigned, prevOuts, JsonArray{strWif1, strWif2}, "SINGLE|ANYONECANPAY"});
    // Signs input 0 alone and leaves input 1 empty, so this and txUnsigned are two variants of one
    // transaction. The merge seed puts them one behind the other in a single hex string.
    CTransaction txHalf = txUnsigned;
    Expect(SignInput(FuzzChain::Keys(), FuzzChain::ScriptPayKeyHash(), txHalf, 0, SIGHASH_ALL),
           "a seed spend did not sign");
    WriteRawTxSeed("merge_two_variants", RAW_SIGN_TX,
                   {ToHexString(Network(txHalf, txUnsigned)), prevOuts, JsonArray{strWif2}});
    // Gives the key-hash outpoint with a pay-to-key script, which contradicts the output on the
    // chain, and passes an empty list of keys.
    WriteRawTxSeed("sign_bad_previous_output", RAW_SIGN_TX,
                   {strUnsigned, JsonArray{PrevOutJson(keyHash, FuzzChain::ScriptPayPubKey())}, JsonArray{}});

    Write("raw_transaction_rpc", "sign_raw_all", Byte(RAW_SIGN_TX) + Byte(RAW_MODE_ALL) + Network(txUnsigned));
    Write("raw_transaction_rpc", "sign_raw_single", Byte(RAW_SIGN_TX) + Byte(RAW_MODE_SINGLE) + Network(txUnsigned));
    // Mode 13 is odd and so means raw bytes; (13 >> 1) % 7 is 6, the last entry of the hash-type
    // list. Mode 5 in the seed before gives 2, and mode 1 gives 0.
    Write("raw_transaction_rpc", "sign_raw_variants",
          Byte(RAW_SIGN_TX) + Byte(RAW_MODE_BOGUS_HASH_TYPE) + Network(txHalf, txUnsigned));
    // The second variant has one input where the first has two. Merging by input index must
    // therefore check the length of every variant before it reads an input.
    CTransaction txShort = txHalf;
    txShort.vin.pop_back();
    Write("raw_transaction_rpc", "sign_raw_shorter_variant",
          Byte(RAW_SIGN_TX) + Byte(RAW_MODE_ALL) + Network(txUnsigned, txShort));

    WriteRawTxSeed("get_funding_verbose", RAW_GET_TX, {c.funding.GetHash().ToHex(), 1});

    Write("raw_transaction_rpc", "send_raw_spend", Byte(RAW_SEND_TX) + Byte(RAW_MODE_ALL) + Network(c.spendMixed));
    Write("raw_transaction_rpc", "send_raw_unsigned", Byte(RAW_SEND_TX) + Byte(RAW_MODE_ALL) + Network(txUnsigned));
    Write("raw_transaction_rpc", "send_raw_funding_again", Byte(RAW_SEND_TX) + Byte(RAW_MODE_ALL) + Network(c.funding));
    WriteRawTxSeed("send_spend", RAW_SEND_TX, {ToHexString(Network(c.spendKeyHash))});
}

// ---- Command seeds (rpc_dispatch): every command of the node with parameters that reach its rules ----

void WriteRpcSeeds(const ChainSeeds& c) {
    const CKey key1 = FixtureKey(1), key2 = FixtureKey(2), key3 = FixtureKey(3);
    const auto address = [](const CKey& key) {
        return CBase58Address(CDestination(key.GetPubKey().ComputeKeyID())).Encode();
    };
    const std::string strRedeem = ToHexString(FuzzChain::RedeemScriptMultisig());
    bool fCompressed = true;
    // Placeholder names with their values. The closing brace is part of the name, so {pub2} does
    // not match inside {pub2b58}, and the values are hexadecimal or Base58 texts without braces,
    // so a filled-in value cannot form a new placeholder.
    const std::vector<std::pair<std::string, std::string>> vValues = {
        {"{addr1}", address(key1)},
        {"{addr2}", address(key2)},
        {"{addr3}", address(key3)},
        {"{p2sh}", CBase58Address(CDestination(CScriptID(KeyHash160(FuzzChain::RedeemScriptMultisig().begin(),
                                                                    FuzzChain::RedeemScriptMultisig().end()))))
                       .Encode()},
        {"{pub1}", ToHexString(key1.GetPubKey().Raw())},
        {"{pub2}", ToHexString(key2.GetPubKey().Raw())},
        {"{pub2b58}", EncodeBase58(key2.GetPubKey().Raw())},
        {"{wif1}", Wif(key1)},
        {"{wif3}", Wif(key3)},
        {"{redeem}", strRedeem},
        {"{redeem23}", ToHexString(CScript() << OP_1 << key2.GetPubKey().Raw() << key3.GetPubKey().Raw() << OP_2
                                             << OP_CHECKMULTISIG)},
        {"{sec2}", ToHexString(key2.GetSecret(fCompressed))},
        {"{sec3}", ToHexString(key3.GetSecret(fCompressed))},
        {"{txid}", c.funding.GetHash().ToHex()},
        {"{block5}", FuzzChain::ChainHashes()[5].ToHex()},
        {"{tip}", FuzzChain::ChainHashes().back().ToHex()},
        {"{rawspend}", ToHexString(Network(c.spendKeyHash))},
        {"{rawblock}", ToHexString(Network(c.b13Spend))},
    };
    // name, method, parameters (a JSON array's inside, with the values above put in).
    const std::vector<std::tuple<std::string, std::string, std::string>> vCalls = {
        {"help_all", "help", ""},
        {"help_sendmany", "help", R"("sendmany")"},
        {"stop", "stop", "false"},
        {"getbestblockhash", "getbestblockhash", ""},
        {"getblockcount", "getblockcount", ""},
        {"getconnectioncount", "getconnectioncount", ""},
        {"getnodes", "getnodes", ""},
        {"getpeerinfo", "getpeerinfo", ""},
        {"getdifficulty", "getdifficulty", ""},
        {"getinfo", "getinfo", ""},
        {"getsubsidy", "getsubsidy", R"("1000000")"},
        {"getmininginfo", "getmininginfo", ""},
        {"getstakinginfo", "getstakinginfo", ""},
        {"getnewaddress", "getnewaddress", R"("savings")"},
        {"getnewpubkey", "getnewpubkey", R"("keys")"},
        {"getaccountaddress", "getaccountaddress", R"("")"},
        {"setaccount", "setaccount", R"("{addr1}", "funding")"},
        {"getaccount", "getaccount", R"("{addr1}")"},
        {"getaddressesbyaccount", "getaddressesbyaccount", R"("")"},
        {"sendtoaddress", "sendtoaddress", R"("{addr2}", 12.5, "rent", "landlord")"},
        {"sendtoaddress_tiny", "sendtoaddress", R"("{addr2}", 0.00000001)"},
        {"getreceivedbyaddress", "getreceivedbyaddress", R"("{addr1}", 0)"},
        {"getreceivedbyaccount", "getreceivedbyaccount", R"("", 1)"},
        {"listreceivedbyaddress", "listreceivedbyaddress", "0, true"},
        {"listreceivedbyaccount", "listreceivedbyaccount", "0, true"},
        {"backupwallet", "backupwallet", R"("/tmp/backup.dat")"},
        {"keypoolrefill", "keypoolrefill", "8"},
        {"walletpassphrase", "walletpassphrase", R"("secret", 60, true)"},
        {"walletpassphrasechange", "walletpassphrasechange", R"("old", "new")"},
        {"walletlock", "walletlock", ""},
        {"encryptwallet", "encryptwallet", R"("correct horse")"},
        {"validateaddress", "validateaddress", R"("{p2sh}")"},
        {"validatepubkey", "validatepubkey", R"("{pub2}")"},
        {"getbalance", "getbalance", R"("*", 0)"},
        {"move", "move", R"("", "savings", 3.25, 1, "moved")"},
        {"sendfrom", "sendfrom", R"("", "{addr2}", 7, 1, "a", "b")"},
        {"sendmany", "sendmany", R"("", {"{addr2}": 1.1, "{addr3}": 2.2, "{p2sh}": 0.5}, 1, "split")"},
        {"sendmany_duplicate", "sendmany", R"("", {"{addr2}": 1, "{addr2}": 2})"},
        {"addmultisigaddress", "addmultisigaddress", R"(2, ["{pub1}", "{pub2}"], "joint")"},
        {"addredeemscript", "addredeemscript", R"("{redeem23}", "script")"},
        {"getrawmempool", "getrawmempool", ""},
        {"getblock", "getblock", R"("{block5}", true)"},
        {"getblockbynumber", "getblockbynumber", "1, true"},
        {"getblockhash", "getblockhash", "12"},
        {"gettransaction", "gettransaction", R"("{txid}")"},
        {"listtransactions", "listtransactions", R"("*", 10, 0)"},
        {"listaddressgroupings", "listaddressgroupings", ""},
        {"signmessage", "signmessage", R"("{addr1}", "hello")"},
        {"verifymessage", "verifymessage", R"("{addr1}", "SGVsbG8=", "hello")"},
        {"getwork", "getwork", ""},
        {"getworkex", "getworkex", ""},
        {"listaccounts", "listaccounts", "0"},
        {"settxfee", "settxfee", "0.02"},
        {"getblocktemplate", "getblocktemplate", R"({"mode": "template"})"},
        {"submitblock", "submitblock", R"("{rawblock}")"},
        {"listsinceblock", "listsinceblock", R"("{block5}", 1)"},
        {"dumpprivkey", "dumpprivkey", R"("{addr1}")"},
        {"dumpwallet", "dumpwallet", R"("../../keys.txt")"},
        {"importwallet", "importwallet", R"("keys.txt")"},
        {"importprivkey", "importprivkey", R"("{wif3}", "imported")"},
        {"listunspent", "listunspent", R"(0, 9999999, ["{addr1}"])"},
        {"getrawtransaction", "getrawtransaction", R"("{txid}", 1)"},
        {"createrawtransaction", "createrawtransaction", R"([{"txid": "{txid}", "vout": 0}], {"{addr2}": 999.99})"},
        {"decoderawtransaction", "decoderawtransaction", R"("{rawspend}")"},
        {"decodescript", "decodescript", R"("{redeem}")"},
        {"signrawtransaction", "signrawtransaction", R"("{rawspend}", null, ["{wif1}"], "ALL")"},
        {"sendrawtransaction", "sendrawtransaction", R"("{rawspend}")"},
        {"getcheckpoint", "getcheckpoint", ""},
        {"reservebalance", "reservebalance", "true, 500"},
        {"checkwallet", "checkwallet", ""},
        {"repairwallet", "repairwallet", ""},
        {"resendtx", "resendtx", ""},
        {"makekeypair", "makekeypair", R"("")"},
        {"sendalert", "sendalert", R"("message", "{wif1}", 1, 1, 60000, 60013, 5)"},
        {"setstakesplitthreshold", "setstakesplitthreshold", R"("1000")"},
        {"getstakesplitthreshold", "getstakesplitthreshold", ""},
        {"getnewstealthaddress", "getnewstealthaddress", R"("hidden")"},
        {"liststealthaddresses", "liststealthaddresses", R"("true")"},
        {"importstealthaddress", "importstealthaddress", R"("{sec2}", "{sec3}", "imported")"},
        {"sendtostealthaddress", "sendtostealthaddress", R"("{pub2b58}", 1, "c", "d", "e")"},
        {"clearwallettransactions", "clearwallettransactions", ""},
        {"scanforalltxns", "scanforalltxns", "0"},
        {"scanforstealthtxns", "scanforstealthtxns", "0"},
        {"getwalletinfo", "getwalletinfo", ""},
        {"addstakeout", "addstakeout", R"("half", "{addr2}", "50")"},
        {"delstakeout", "delstakeout", R"("{addr2}")"},
        {"liststakeout", "liststakeout", ""},
        {"getstakeoutinfo", "getstakeoutinfo", ""},
        {"smsgenable", "smsgenable", ""},
        {"smsgdisable", "smsgdisable", ""},
        {"smsglocalkeys", "smsglocalkeys", R"("recv", "+", "{addr1}")"},
        {"smsgoptions", "smsgoptions", R"("set", "newAddressRecv", "false")"},
        {"smsgscanchain", "smsgscanchain", ""},
        {"smsgscanbuckets", "smsgscanbuckets", ""},
        {"smsgaddkey", "smsgaddkey", R"("{addr2}", "{pub2b58}")"},
        {"smsggetpubkey", "smsggetpubkey", R"("{addr1}")"},
        {"smsgsend", "smsgsend", R"("{addr1}", "{addr2}", "a sealed note")"},
        {"smsgsendanon", "smsgsendanon", R"("{addr2}", "from nobody")"},
        {"smsginbox", "smsginbox", R"("all")"},
        {"smsgoutbox", "smsgoutbox", R"("all")"},
        {"smsgbuckets", "smsgbuckets", R"("dump")"},
    };
    // Replaces every occurrence of each placeholder and continues the search behind the inserted
    // value, so that text is not scanned again for the same name. A name that is not in the list
    // stays in the text as it is. The braces of JSON objects do no harm, because a quote follows
    // them and not a name.
    const auto fill = [&vValues](std::string str) {
        for (const auto& [strKey, strValue] : vValues)
            for (size_t n = str.find(strKey); n != std::string::npos; n = str.find(strKey, n + strValue.size()))
                str.replace(n, strKey.size(), strValue);
        return str;
    };
    // Wraps the parameters in the array brackets, so an empty string means no parameters. The call
    // for getblockcount, which gets id 104, is {"method":"getblockcount","params":[],"id":104}: 47
    // characters, so a space is added to make it 48.
    const auto call = [&fill](const std::string& strMethod, const std::string& strParams, int nId) {
        return fill("{\"method\":\"" + strMethod + "\",\"params\":[" + strParams + "],\"id\":" + std::to_string(nId) +
                    "}");
    };
    // Bodies of odd length run in safe mode: a space evens them.
    const auto even = [](std::string str) { return str.size() % 2 == 1 ? str + " " : str; };
    // Counts on through the single calls and the batches below, so no two calls in the corpus
    // share an id. Inserting a command into the list therefore changes the files of all later
    // ones.
    int nId = 100;
    for (const auto& [strName, strMethod, strParams] : vCalls)
        Write("rpc_dispatch", "cmd_" + strName, even(call(strMethod, strParams, nId++)));
    // Calls that build on each other within one body.
    const auto batch = [&](std::initializer_list<std::pair<const char*, const char*>> calls) {
        // A batch is a JSON array of calls. The string is longer than its opening bracket once a
        // call is in it, which decides whether a comma is due. The even length is made for the
        // whole body, after the closing bracket, and not call by call.
        std::string str = "[";
        for (const auto& [pszMethod, pszParams] : calls)
            str += (str.size() > 1 ? "," : "") + call(pszMethod, pszParams, nId++);
        return even(str + "]");
    };
    // The passphrase is the same in all calls, so each step works on the state the one before
    // left: encrypt, unlock for 30 seconds, spend, lock, and change the passphrase.
    Write("rpc_dispatch", "batch_encrypt_unlock_send",
          batch({{"encryptwallet", R"("pass")"},
                 {"walletpassphrase", R"("pass", 30)"},
                 {"sendtoaddress", R"("{addr2}", 5)"},
                 {"walletlock", ""},
                 {"walletpassphrasechange", R"("pass", "other")"}}));
    // The import names the file that the dump before it wrote, so the command gets a valid key
    // file without one being part of the corpus.
    Write("rpc_dispatch", "batch_dump_import",
          batch({{"dumpwallet", R"("dump")"}, {"importwallet", R"("dump")"}, {"backupwallet", R"("copy")"}}));
    Write("rpc_dispatch", "batch_send_then_list",
          batch({{"sendtoaddress", R"("{addr2}", 3)"},
                 {"getrawmempool", ""},
                 {"listtransactions", ""},
                 {"getbalance", ""},
                 {"resendtx", ""},
                 {"getblocktemplate", ""}}));
    Write("rpc_dispatch", "batch_smsg_round",
          batch({{"smsgaddkey", R"("{addr2}", "{pub2b58}")"},
                 {"smsgsend", R"("{addr1}", "{addr2}", "hi")"},
                 {"smsgoutbox", ""},
                 {"smsgdisable", ""},
                 {"smsgenable", ""}}));
    Write("rpc_dispatch", "batch_stealth_round",
          batch({{"getnewstealthaddress", R"("mine")"},
                 {"importstealthaddress", R"("{sec2}", "{sec3}", "theirs")"},
                 {"liststealthaddresses", R"("true")"},
                 {"scanforstealthtxns", ""}}));
    Write("rpc_dispatch", "batch_accounts",
          batch({{"setaccount", R"("{addr1}", "funding")"},
                 {"move", R"("funding", "spare", 10)"},
                 {"listaccounts", "0"},
                 {"getbalance", R"("spare", 0)"},
                 {"sendfrom", R"("funding", "{addr2}", 4)"},
                 {"listreceivedbyaccount", "0, true"}}));
    Write("rpc_dispatch", "batch_stakeouts",
          batch({{"addstakeout", R"("a", "{addr2}", "30")"},
                 {"addstakeout", R"("b", "{addr3}", "80")"},
                 {"liststakeout", ""},
                 {"delstakeout", R"("{addr2}")"}}));
}

// The order counts: root must be set before the first Write, the chain must exist before the seeds
// are made from it, and WriteScriptSeeds sets the network flag under which the command seeds
// encode their addresses. The exit status is 2 for wrong usage and 1 when Write or Expect gives
// up.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    root = argv[1];
    FuzzChain::SetUp();
    const ChainSeeds c = MakeChainSeeds();
    WriteBlockSeeds(c);
    WriteMessageSeeds(c);
    WriteIndexSeeds();
    WriteCheckpointSeeds(c);
    WriteScriptSeeds(c);
    WriteTextSeeds();
    WriteRawTransactionRpcSeeds(c);
    WriteRpcSeeds(c);
    return 0;
}
