// Version constants and the texts that identify the client in the log, to peers and to users.
#pragma once

#include "util/serialize.h" // CLIENT_VERSION_NUMBER: major * 1,000,000 + minor * 10,000 + revision * 100 + build

#include <string>
#include <vector>

extern const std::string strClientName;  // "Tovalint": the name in the user agent
extern const std::string strClientBuild; // "v2.1.0.2"
extern const std::string strClientDate;  // the build date shown in the log banner and the GUI

// strClientBuild.
std::string FullVersionString();
// "major.minor.revision.build", without ".build" when the build is 0: 2010002 gives "2.1.0.2".
std::string FormatVersionNumber(int nVersion);
// "/name:version/": "/Tovalint:2.1.0.2/"; comments, when given, go before the last "/" in parentheses,
// separated by "; ": "/Tovalint:2.1.0.2(a; b)/". The node's own user agent has none.
std::string FormatUserAgent(const std::string& strName, int nClientVersion, const std::vector<std::string>& vComments);
