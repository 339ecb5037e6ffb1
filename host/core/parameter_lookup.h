// Finding and setting parameters the way a user names them on a command line: by index or by
// the name the host shows, choices by entry name or number. Everything goes through the
// interface (names, display texts, properties, text entry); nothing here knows the product.
// Main thread; these allocate.
#pragma once

#include <cstdint>
#include <string>

#include "host/plugin_instance.h"

namespace vsthost {

bool equalIgnoringCase(const std::string& a, const std::string& b);
// True with `number` set when the whole text is a decimal integer.
bool parseInteger(const std::string& text, int32_t& number);

// The parameter whose index is `nameOrIndex` or whose name matches it ignoring case; -1 if none.
int32_t findParameter(PluginInstance& plugin, const std::string& nameOrIndex);

// Selects an entry of a stepped (choice) parameter by its number or by the text it
// shows, ignoring case. False, with the parameter unchanged, when there is no such entry.
bool setChoice(PluginInstance& plugin, int32_t index, const std::string& entryOrNumber);

// The number of entries of a choice parameter: max - min + 1 of an integer range, or one more
// than the float steps that make up the normalized range; 0 when it reports neither.
int32_t choiceCount(PluginInstance& plugin, int32_t index);

// The program numbered `nameOrNumber` or named so (ignoring case); -1 if none.
int32_t findProgram(PluginInstance& plugin, const std::string& nameOrNumber);

} // namespace vsthost
