// The node's options: every option that any part of the node reads, in the groups of its help text, each line a
// key column and a translated description. tovalintd prints the text for -? and --help and refuses a command
// line that names an option the registry does not know; the desktop program's usage box shows the text between
// its own header and its own options, which it adds to a copy of the registry. The defaults the descriptions
// name are text only: nothing reads them.
#pragma once

#include "util/optionregistry.h"

#include <cstddef>
#include <string>

// Width of the key column (two spaces, the option and its argument form, padded with spaces) of the general,
// block-creation and debugging lines, and of the TLS and secure-messaging lines.
inline constexpr size_t OPTIONS_HELP_KEY_WIDTH = 25;
inline constexpr size_t OPTIONS_HELP_WIDE_KEY_WIDTH = 43;

// The general options, block creation, RPC over TLS, secure messaging, then debugging and testing.
const COptionRegistry& NodeOptionRegistry();

// The registry's whole text, every line ended by "\n", an empty line before each group heading after the first.
// Only the headings and the descriptions pass through TranslateText; the key columns never do.
std::string OptionsHelpText();
