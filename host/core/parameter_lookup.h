// Finding and setting parameters the way a user names them on a command line: by index or by
// the name the host shows (or the format's second name, an LV2 port's symbol), choices by
// entry name or number, programs by number or name. Everything goes through the adapter's
// interface (names, texts, entries, text entry); nothing here knows the product or a format.
// Main thread; these allocate.
#pragma once

#include <cstdint>
#include <string>

#include "host/core/hosted_plugin.h"

namespace hostcore {

bool equalIgnoringCase(const std::string& a, const std::string& b);
// True with `number` set when the whole text is a decimal integer.
bool parseInteger(const std::string& text, int32_t& number);

// The parameter whose index is `nameOrIndex` or whose name or symbol matches it ignoring case;
// -1 if none.
int32_t findParameter(HostedPlugin& plugin, const std::string& nameOrIndex);

// The normalized value of entry `entry` of a stepped parameter.
double entryValue(const ParameterEntries& entries, int32_t entry);

// Selects an entry of a stepped (choice) parameter by its number or by the text it shows,
// ignoring case. False, with the parameter unchanged, when there is no such entry.
bool setChoice(HostedPlugin& plugin, int32_t index, const std::string& entryOrNumber);

// The number of entries of a choice parameter; 0 for a continuous one.
int32_t choiceCount(HostedPlugin& plugin, int32_t index);

// The program numbered `nameOrNumber` or named so (ignoring case); -1 if none.
int32_t findProgram(HostedPlugin& plugin, const std::string& nameOrNumber);

} // namespace hostcore
