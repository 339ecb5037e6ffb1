#include "host/core/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "host/core/stop_signals.h"

namespace hostcore {

namespace {

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The permissions a newly created file gets: 0666 less the process's umask.
mode_t createdFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a write to `path` lands in: `path` itself, or where its chain of symbolic links
// ends. False with `error` set for a loop.
bool followLinks(const std::string& path, std::string& target, std::string& error) {
    constexpr int kMaxLinks = 40;
    target = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        std::vector<char> link(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t length = readlink(target.c_str(), link.data(), link.size() - 1);
        if (length < 0) {
            error = systemError("cannot follow the link", target);
            return false;
        }
        const std::string destination(link.data(), static_cast<std::size_t>(length));
        target = destination.front() == '/' ? destination : folderOf(target) + destination;
    }
    error = "cannot write " + path + ": too many levels of symbolic links";
    return false;
}

// Blocks the stop signals while the stop check and the rename happen, so that a signal is
// either seen before the rename or arrives after the new file is in place.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

} // namespace

bool AtomicFile::open(const std::string& path, std::string& error) {
    discard();
    std::string target;
    if (!followLinks(path, target, error)) {
        return false;
    }
    const std::string folder = folderOf(target);
    const std::string name = target.substr(folder.size());
    if (name.empty() || name == "." || name == "..") {
        error = "cannot write " + path + ": not a file name";
        return false;
    }
    mode_t mode = createdFileMode();
    struct stat status {};
    if (stat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            error = "cannot write " + path +
                    (S_ISDIR(status.st_mode) ? ": a folder, not a file" : ": not a regular file");
            return false;
        }
        mode = status.st_mode & 07777;
    }
    // Room for the marker, the process id and the random part within a file name's limit.
    constexpr std::size_t kMaxNamePart = 200;
    std::string temporary = folder + "." + name.substr(0, kMaxNamePart) + kPartialFileMarker +
                            std::to_string(getpid()) + "-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError("cannot create a file in", folder.empty() ? "." : folder);
        return false;
    }
    fd_ = fd;
    temporary_ = temporary;
    path_ = path;
    target_ = target;
    if (fchmod(fd_, mode) != 0) {
        error = systemError("cannot write", path);
        discard();
        return false;
    }
    return true;
}

bool AtomicFile::commit(std::string& error) {
    if (fd_ < 0) {
        error = "cannot write " + path_ + ": nothing was written";
        return false;
    }
    bool ok = fsync(fd_) == 0;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (!ok) {
        error = systemError("cannot write", path_);
        discard();
        return false;
    }
    StopSignalsHeld held;
    if (stopSignal() != 0) {
        error = path_ + " was left as it was: interrupted";
        discard();
        return false;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = systemError("cannot replace", path_);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool writeFileAtomically(const std::string& path,
                         const std::function<bool(int fd, std::string& error)>& fill,
                         std::string& error) {
    AtomicFile file;
    return file.open(path, error) && fill(file.fd(), error) && file.commit(error);
}

bool writeBytesAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                          std::string& error) {
    return writeFileAtomically(
        path,
        [&](int fd, std::string& fillError) {
            std::size_t written = 0;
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
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    close(fd);
    bytes.resize(done);
    return true;
}

} // namespace hostcore
