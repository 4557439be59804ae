#include "smsg/smsgstate.h"

std::atomic<bool> secMsgEnabled{false};
std::atomic<bool> secMsgVerbose{false};

CRecursiveMutex cs_smsg;
CRecursiveMutex cs_smsgDB;

std::vector<SecMsgLocalKey> secMsgLocalKeys;
bool newAddressRecv = true;
bool newAddressAnon = true;
