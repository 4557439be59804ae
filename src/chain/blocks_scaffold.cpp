// SCAFFOLD (dropped when the catching-up test lands).
#include "chain/blocks_scaffold.h"

bool fScaffoldCatchingUp = false;

bool IsCatchingUp() { return fScaffoldCatchingUp; }
