/*
 * Builds a replacement file beside its destination and loads whole files into memory, both through
 * POSIX calls. writeFileAtomically runs the fixed sequence of create, set permissions, fill,
 * fsync, close and rename; its `ok` flag carries a failure forward, so later steps are skipped
 * while close and unlink still run. writeBytesAtomically only supplies a fill callback to it.
 * readWholeFile is independent and shares just the error text helper.
 */
#include "host/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vsthost {

namespace {

// Reads errno, so call it directly after the failed call, before close or unlink can overwrite the
// reason.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Blocks the signals that end a tool from a terminal or a script for its lifetime.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        sigaddset(&held, SIGPIPE);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    // Puts back the saved mask instead of unblocking the four signals, so one that was already
    // blocked beforehand stays blocked.
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_;
};

// The permissions a newly created file gets: 0666 less the process's umask.
mode_t createdFileMode() {
    // umask can only be read by setting it, hence the second call that restores it. With a mask of
    // 022 the result is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

} // namespace

// This function owns `fd` and closes it itself, so `fill` must leave it open.
bool writeFileAtomically(const std::string& path,
                         const std::function<bool(int fd, std::string& error)>& fill,
                         std::string& error) {
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        error = "cannot write " + path + ": not a file name";
        return false;
    }
    // For "out/a.wav" the template is "out/.a.wav.XXXXXX". Sharing the folder keeps both names on
    // one file system, which rename requires.
    std::string temporary = folder + "." + name + ".XXXXXX";

    // Declared before the temporary file exists, so it is destroyed after the rename or unlink
    // below.
    HeldSignals held;
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError("cannot create a file in", folder.empty() ? "." : folder);
        return false;
    }
    bool ok = true;
    // mkstemp creates the file readable by its owner only; without this the destination would
    // inherit those narrow permissions.
    if (fchmod(fd, createdFileMode()) != 0) {
        error = systemError("cannot write", path);
        ok = false;
    }
    ok = ok && fill(fd, error);
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (ok && fsync(fd) != 0) {
        error = systemError("cannot write", path);
        ok = false;
    }
    // Closes even after a failure; `&& ok` keeps an earlier error message from being replaced.
    if (close(fd) != 0 && ok) {
        error = systemError("cannot write", path);
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot replace", path);
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

bool writeBytesAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                          std::string& error) {
    return writeFileAtomically(
        path,
        [&](int fd, std::string& fillError) {
            std::size_t written = 0;
            // write may accept only part: if 4 of 10 bytes go out, the next call offers the other
            // 6. An empty vector skips the loop and yields an empty file.
            while (written < bytes.size()) {
                const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
                if (count < 0 && errno == EINTR) {
                    continue;
                }
                if (count <= 0) {
                    fillError = systemError("cannot write", path);
                    return false;
                }
                written += static_cast<std::size_t>(count);
            }
            return true;
        },
        error);
}

bool readWholeFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                   std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("cannot read", path);
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "cannot read " + path + ": not a regular file";
        close(fd);
        return false;
    }
    // Checked before the allocation below, so the limit also bounds memory. A file of exactly
    // `maxBytes` is accepted.
    if (static_cast<unsigned long long>(status.st_size) > maxBytes) {
        error = "cannot read " + path + ": larger than " + std::to_string(maxBytes) + " bytes";
        close(fd);
        return false;
    }
    bytes.assign(static_cast<std::size_t>(status.st_size), 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = read(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = systemError("cannot read", path);
            close(fd);
            return false;
        }
        // The file became shorter after fstat; the resize below then drops the unread zeros.
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    close(fd);
    bytes.resize(done);
    return true;
}

} // namespace vsthost
