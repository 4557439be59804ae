// The help text of the node's command-line options: four groups of option lines, each a key column and a
// translated description. The desktop program's usage box shows it between its own header and its own options;
// tovalintd prints it for -? and --help. The defaults the descriptions name are text only: nothing reads them.
#pragma once

#include <string>

// Width of the key column (two spaces, the option and its argument form, padded with spaces) of the general and
// the block-creation lines, and of the TLS and secure-messaging lines.
inline constexpr size_t OPTIONS_HELP_KEY_WIDTH = 25;
inline constexpr size_t OPTIONS_HELP_WIDE_KEY_WIDTH = 43;

// The whole text, every line ended by "\n", an empty line before each group heading after the first. Only the
// headings and the descriptions pass through TranslateText; the key columns never do.
std::string OptionsHelpText();
