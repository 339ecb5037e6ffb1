// Whole files read and written the safe way for the host tools: a write goes into a temporary
// file in the destination's folder that is renamed over the destination only once it is
// complete, so a reader never sees a half-written file and a failure leaves the old one.
//
// The temporary file is named ".<name>.kravlon-partial-<pid>-XXXXXX" beside the destination
// <name>, with the writing process's id: one left behind (the tool was killed with SIGKILL, or
// the machine stopped) is recognised by that name, and is stale once no process of that id
// runs. A destination that is a symbolic link is written through: the file it points to gets
// the new content and the link stays. An existing destination keeps its permissions.
// Main thread; these allocate and make system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostcore {

// The marker in every temporary file's name.
constexpr const char* kPartialFileMarker = ".kravlon-partial-";

// One atomic write in progress. The temporary file is removed unless commit() succeeds.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile() { discard(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file for `path`. False with `error` set when the folder is
    // missing or not writable, or `path` names something other than a regular file.
    bool open(const std::string& path, std::string& error);
    // The temporary file, open for writing; -1 when none is open.
    int fd() const { return fd_; }
    // Flushes the temporary file to disk and renames it over the destination. A stop asked
    // for by a signal (stop_signals.h) before the rename discards it instead, so the exit
    // status can tell truthfully whether the new file is in place. False with `error` set
    // and the temporary file removed when anything fails.
    bool commit(std::string& error);
    // Removes the temporary file; the destination stays as it was.
    void discard();

private:
    std::string path_;
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

// `fill` writes the new content into the open temporary file `fd` and returns false with
// `error` set when it cannot.
bool writeFileAtomically(const std::string& path,
                         const std::function<bool(int fd, std::string& error)>& fill,
                         std::string& error);
bool writeBytesAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                          std::string& error);

// The whole file, refused with a message when it cannot be read or is larger than `maxBytes`.
bool readWholeFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                   std::string& error);

} // namespace hostcore
