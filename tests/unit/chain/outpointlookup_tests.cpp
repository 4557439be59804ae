#include "chain/outpointlookup.h"

#include "chain/txdb.h"
#include "chain/txdbrecords.h"
#include "testutil/writtenblock.h"

#include <gtest/gtest.h>

namespace {

class OutpointLookupTest : public WrittenBlockTest {
protected:
    static bool IsFresh(const CTransaction& tx) {
        const CTransaction fresh;
        return tx.GetHash() == fresh.GetHash() && tx.nDoSScore == 0;
    }
};

TEST_F(OutpointLookupTest, LoadByOutpointFindsTheTransactionThroughTheIndex) {
    CTxDB db("cr+");
    for (size_t i = 0; i < block.vtx.size(); i++)
        ASSERT_TRUE(db.AddTxIndexEntry(block.vtx[i], positions[i]));
    // Indexed at a position whose block file does not exist.
    const CTransaction unreadable = MakeSpendTx(77, 2);
    ASSERT_TRUE(db.AddTxIndexEntry(unreadable, CDiskTxPos(9, 8, 8)));

    const CTransaction& spend = block.vtx[3];
    struct Case {
        const char* pszName;
        COutPoint outpoint;
        bool fFound;
        CDiskTxPos indexPos; // the record's position; null when there is no record
        bool fFreshOnFailure;
    };
    const Case cases[] = {
        {"coinbase output", COutPoint(block.vtx[0].GetHash(), 0), true, positions[0], false},
        {"last output of a spend", COutPoint(spend.GetHash(), 1), true, positions[3], false},
        {"output index past the end", COutPoint(spend.GetHash(), 2), false, positions[3], true},
        {"null outpoint index", COutPoint(spend.GetHash(), NULL_OUTPUT_INDEX), false, positions[3], true},
        {"not indexed", COutPoint(uint256(123), 0), false, CDiskTxPos(), true},
        {"unreadable position", COutPoint(unreadable.GetHash(), 0), false, CDiskTxPos(9, 8, 8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The result and what the transaction holds afterwards, the same for each of the three loaders.
        const auto expectOutcome = [&](bool fResult, const CTransaction& tx) {
            EXPECT_EQ(fResult, c.fFound);
            if (c.fFound) {
                EXPECT_EQ(tx.GetHash(), c.outpoint.hash);
            } else if (c.fFreshOnFailure) {
                EXPECT_TRUE(IsFresh(tx));
            }
        };

        CTransaction tx = block.vtx[2];
        CTxIndexEntry txindex(CDiskTxPos(5, 5, 5), 7);
        expectOutcome(LoadByOutpointWithIndex(tx, db, c.outpoint, txindex), tx);
        EXPECT_EQ(txindex.pos, c.indexPos);

        tx = block.vtx[2];
        expectOutcome(LoadByOutpointDb(tx, db, c.outpoint), tx);

        // Its own read-only handle sees what the writing handle wrote outside a batch.
        tx = block.vtx[2];
        expectOutcome(LoadByOutpoint(tx, c.outpoint), tx);
    }
}

TEST_F(OutpointLookupTest, LoadByOutpointSeesThePendingBatchOfItsHandle) {
    CTxDB db("cr+");
    ASSERT_TRUE(db.TxnBegin());
    ASSERT_TRUE(db.AddTxIndexEntry(block.vtx[1], positions[1]));
    CTransaction tx;
    ASSERT_TRUE(LoadByOutpointDb(tx, db, COutPoint(block.vtx[1].GetHash(), 1)));
    EXPECT_TRUE(tx.IsCoinstakeTx());
    // Another handle does not see an uncommitted batch.
    EXPECT_FALSE(LoadByOutpoint(tx, COutPoint(block.vtx[1].GetHash(), 1)));
    ASSERT_TRUE(db.TxnCommit());
    EXPECT_TRUE(LoadByOutpoint(tx, COutPoint(block.vtx[1].GetHash(), 1)));
}

} // namespace
