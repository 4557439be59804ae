#include "util/version.h"

#include "util/logging.h"

const std::string strClientName = "Tovalint";
const std::string strClientBuild = "v2.1.0.2";
const std::string strClientDate = "Aug 28 2017, 20:40:01";

std::string FullVersionString() { return strClientBuild; }

std::string FormatVersionNumber(int nVersion) {
    int nMajor = nVersion / 1000000;
    int nMinor = (nVersion / 10000) % 100;
    int nRevision = (nVersion / 100) % 100;
    int nBuild = nVersion % 100;
    if (nBuild == 0) return FormatString("%d.%d.%d", nMajor, nMinor, nRevision);
    return FormatString("%d.%d.%d.%d", nMajor, nMinor, nRevision, nBuild);
}

std::string FormatUserAgent(const std::string& strName, int nClientVersion, const std::vector<std::string>& vComments) {
    std::string strAgent = "/" + strName + ":" + FormatVersionNumber(nClientVersion);
    if (!vComments.empty()) {
        strAgent += "(";
        for (size_t i = 0; i < vComments.size(); i++)
            strAgent += (i == 0 ? "" : "; ") + vComments[i];
        strAgent += ")";
    }
    return strAgent + "/";
}
