#include "util/optionregistry.h"

#include "util/coreuisignals.h"

namespace {

bool StartsWith(const std::string& str, const char* pszPrefix) { return str.rfind(pszPrefix, 0) == 0; }

} // namespace

std::string OptionNameOfKey(const char* pszKey) {
    const std::string strKey = pszKey;
    return strKey.substr(0, strKey.find('='));
}

void COptionRegistry::AddGroup(const char* pszHeading, std::span<const COptionHelpLine> lines, size_t nKeyWidth) {
    vGroups.push_back(CGroup{pszHeading, lines, nKeyWidth});
    for (const COptionHelpLine& line : lines)
        setNames.insert(OptionNameOfKey(line.pszKey));
}

std::string COptionRegistry::HelpText() const {
    std::string strText;
    for (const CGroup& group : vGroups) {
        if (!strText.empty()) strText += "\n";
        strText += TranslateText(group.pszHeading) + "\n";
        for (const COptionHelpLine& line : group.lines) {
            std::string strKey = std::string("  ") + line.pszKey;
            strKey.append(strKey.size() < group.nKeyWidth ? group.nKeyWidth - strKey.size() : 1, ' ');
            strText += strKey + TranslateText(line.pszDescription) + "\n";
        }
    }
    return strText;
}

bool COptionRegistry::IsKnown(const std::string& strName) const {
    if (setNames.count(strName) != 0) return true;
    // The parser stores "--name" also as "-name" (one dash less, once), and "-noname" also as "-name".
    if (StartsWith(strName, "--")) return !StartsWith(strName, "---") && IsKnown(strName.substr(1));
    return StartsWith(strName, "-no") && setNames.count("-" + strName.substr(3)) != 0;
}
