// Whole files read and written the safe way for the host tools: a write goes into a temporary
// file in the destination's folder that is renamed over the destination only once it is
// complete, so a reader never sees a half-written file and a failure leaves the old one.
// Main thread; these allocate and make system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsthost {

// `fill` writes the new content into the open temporary file `fd` and returns false with
// `error` set when it cannot. Termination signals are held back while the temporary file
// exists, so an interrupted tool leaves no temporary file either; they take effect after.
bool writeFileAtomically(const std::string& path,
                         const std::function<bool(int fd, std::string& error)>& fill,
                         std::string& error);
bool writeBytesAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                          std::string& error);

// The whole file, refused with a message when it cannot be read or is larger than `maxBytes`.
bool readWholeFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                   std::string& error);

} // namespace vsthost
