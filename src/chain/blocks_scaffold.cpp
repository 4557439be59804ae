// SCAFFOLD (dropped when the difficulty rules and the catching-up test land).
#include "chain/blocks_scaffold.h"

#include "chain/chainparams.h"
#include "util/bignum.h"
#include "util/logging.h"

bool fScaffoldCatchingUp = false;

bool CheckProofOfWork(const uint256& hash, uint32_t nBits) {
    CBigNum bnTarget;
    bnTarget.AssignCompact(nBits);
    if (bnTarget <= CBigNum(0) || bnTarget > bnWorkTargetLimit)
        return ReportError("CheckProofOfWork() : nBits below minimum work");
    if (hash > bnTarget.ToUint256()) return ReportError("CheckProofOfWork() : hash doesn't match nBits");
    return true;
}

bool IsCatchingUp() { return fScaffoldCatchingUp; }
