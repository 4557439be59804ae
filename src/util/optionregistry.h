// The options a program knows: one registry per program, in groups, from which both its help text and its
// test of option names come, so that the help can never leave out an option the program accepts.
//
// Help text of a registry:
//   text    := group { "\n" group }
//   group   := heading "\n" { line }
//   line    := "  " key padding description "\n"
//   key     := "-" name [ "=" argument-form ]      (never translated)
// The padding fills the key column to the group's width (at least one space remains when the key is shorter);
// headings and descriptions pass through TranslateText.
//
// The node's own registry is NodeOptionRegistry (node/optionshelp.h); a program with options of its own (the
// desktop program's interface options) copies it and adds its groups.
#pragma once

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <vector>

struct COptionHelpLine {
    const char* pszKey;         // "-name" or "-name=<argument form>"
    const char* pszDescription; // the source text of the translation
};

class COptionRegistry {
public:
    // The lines must outlive the registry (they are tables of constants).
    void AddGroup(const char* pszHeading, std::span<const COptionHelpLine> lines, size_t nKeyWidth);

    std::string HelpText() const;

    // Whether a name, as the option parser stores it ("-name", lower case on the command line), is one of the
    // registry's options: also "--name" and "-noname" of a registered "-name".
    bool IsKnown(const std::string& strName) const;

    // Every registered name ("-name"), sorted.
    const std::set<std::string>& Names() const { return setNames; }

private:
    struct CGroup {
        const char* pszHeading;
        std::span<const COptionHelpLine> lines;
        size_t nKeyWidth;
    };
    std::vector<CGroup> vGroups;
    std::set<std::string> setNames;
};

// The option name of a key column text: "-name=<n>" gives "-name".
std::string OptionNameOfKey(const char* pszKey);
