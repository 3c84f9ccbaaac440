// Preloaded into a test program: makes the writes to the files of one folder fail from a chosen
// call on, the way a full disk or a failing device does.
//
//   RULMO_FAULT_DIR   the folder whose files are affected (by path prefix)
//   RULMO_FAULT_AT    the number of the first failing call (0 = the first write of the run)
//   RULMO_FAULT_KIND  "enospc": from that call on, every write that would make a file longer
//                     fails (what fits within the file's size is written); overwrites and
//                     shortening still work, as on a full disk.
//                     "eio": that one call fails with EIO, writing nothing; later calls work.
//                     "kill": the process kills itself with SIGKILL instead of making that call.
//   RULMO_FAULT_TRACE a file that gets one line per counted call: "<call> <path>" (the path of
//                     the file, of the folder for a folder's sync, the new name for a rename)
// Counted calls: write, pwrite, writev, pwritev, ftruncate, fsync, fdatasync, rename, unlink.
// The first injected failure is reported on stderr as "rulmo-fault: injected at call N".

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

struct Config
{
    std::string folder;
    std::string trace;
    long at = -1;
    bool enospc = true;
    bool kill = false;
    long calls = 0;
    bool reported = false;
};

Config& config()
{
    static Config c = [] {
        Config c;
        if (const char* dir = std::getenv("RULMO_FAULT_DIR"))
            c.folder = dir;
        if (const char* trace = std::getenv("RULMO_FAULT_TRACE"))
            c.trace = trace;
        if (const char* at = std::getenv("RULMO_FAULT_AT"))
            c.at = std::strtol(at, nullptr, 10);
        if (const char* kind = std::getenv("RULMO_FAULT_KIND")) {
            c.enospc = std::strcmp(kind, "enospc") == 0;
            c.kill = std::strcmp(kind, "kill") == 0;
        }
        return c;
    }();
    return c;
}

template <typename F> F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool inFolder(const char* path)
{
    const Config& c = config();
    return !c.folder.empty() && path && std::strncmp(path, c.folder.c_str(), c.folder.size()) == 0;
}

// The path of the descriptor's file, when it lies in the folder.
bool fdInFolder(int fd, std::string* path = nullptr)
{
    if (config().folder.empty())
        return false;
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    if (path)
        *path = target;
    return inFolder(target);
}

// Written with the system call itself: the wrapped write below would count it.
void trace(const char* what, const std::string& path)
{
    const Config& c = config();
    if (c.trace.empty())
        return;
    const int fd = int(::syscall(SYS_openat, AT_FDCWD, c.trace.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd < 0)
        return;
    const std::string line = std::string(what) + ' ' + path + '\n';
    (void)::syscall(SYS_write, fd, line.data(), line.size());
    ::syscall(SYS_close, fd);
}

void report(long call, const char* what)
{
    Config& c = config();
    if (c.reported)
        return;
    c.reported = true;
    char line[128];
    const int n = std::snprintf(line, sizeof line, "rulmo-fault: injected at call %ld (%s)\n", call, what);
    if (n > 0)
        (void)!::write(2, line, std::size_t(n));
}

// What the call may do: -1 = fail with errno set, otherwise the number of bytes it may write
// (for a write of `size` bytes at `offset`; offset -1 = the descriptor's position).
long long allowed(int fd, long long offset, std::size_t size, const char* what)
{
    Config& c = config();
    std::string path;
    if (!fdInFolder(fd, &path))
        return static_cast<long long>(size);
    trace(what, path);
    const long call = c.calls++;
    if (c.at < 0 || call < c.at)
        return static_cast<long long>(size);
    if (c.kill && call == c.at) {
        report(call, what);
        ::raise(SIGKILL);
    }
    if (!c.enospc) {
        if (call != c.at)
            return static_cast<long long>(size);
        report(call, what);
        errno = EIO;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return static_cast<long long>(size);
    if (offset < 0)
        offset = (::fcntl(fd, F_GETFL) & O_APPEND) ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    if (offset + static_cast<long long>(size) <= st.st_size)
        return static_cast<long long>(size);
    report(call, what);
    if (offset < st.st_size)
        return st.st_size - offset;
    errno = ENOSPC;
    return -1;
}

bool allowedPlain(bool counted, const char* what, bool growsFile, const std::string& path)
{
    Config& c = config();
    if (!counted)
        return true;
    trace(what, path);
    const long call = c.calls++;
    if (c.at < 0 || call < c.at)
        return true;
    if (c.kill && call == c.at) {
        report(call, what);
        ::raise(SIGKILL);
    }
    if (c.enospc) {
        if (!growsFile)
            return true;
        report(call, what);
        errno = ENOSPC;
        return false;
    }
    if (call != c.at)
        return true;
    report(call, what);
    errno = EIO;
    return false;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size)
{
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    const long long n = allowed(fd, -1, size, "write");
    if (n < 0)
        return -1;
    return next(fd, data, size_t(n));
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    const long long n = allowed(fd, offset, size, "pwrite");
    if (n < 0)
        return -1;
    return next(fd, data, size_t(n), offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset)
{
    static auto next = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    const long long n = allowed(fd, offset, size, "pwrite");
    if (n < 0)
        return -1;
    return next(fd, data, size_t(n), offset);
}

static size_t total(const struct iovec* iov, int count)
{
    size_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += iov[i].iov_len;
    return sum;
}

ssize_t writev(int fd, const struct iovec* iov, int count)
{
    static auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    const size_t size = total(iov, count);
    const long long n = allowed(fd, -1, size, "writev");
    if (n < 0)
        return -1;
    if (size_t(n) < size) {
        errno = ENOSPC; // a vector cut short: nothing of it written
        return -1;
    }
    return next(fd, iov, count);
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset)
{
    static auto next = real<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
    const size_t size = total(iov, count);
    const long long n = allowed(fd, offset, size, "pwritev");
    if (n < 0)
        return -1;
    if (size_t(n) < size) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, iov, count, offset);
}

int ftruncate(int fd, off_t length)
{
    static auto next = real<int (*)(int, off_t)>("ftruncate");
    struct stat st;
    const bool grows = ::fstat(fd, &st) == 0 && length > st.st_size;
    std::string path;
    if (!allowedPlain(fdInFolder(fd, &path), "ftruncate", grows, path))
        return -1;
    return next(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    static auto next = real<int (*)(int, off64_t)>("ftruncate64");
    struct stat st;
    const bool grows = ::fstat(fd, &st) == 0 && length > st.st_size;
    std::string path;
    if (!allowedPlain(fdInFolder(fd, &path), "ftruncate", grows, path))
        return -1;
    return next(fd, length);
}

int fsync(int fd)
{
    static auto next = real<int (*)(int)>("fsync");
    std::string path;
    if (!allowedPlain(fdInFolder(fd, &path), "fsync", false, path))
        return -1;
    return next(fd);
}

int fdatasync(int fd)
{
    static auto next = real<int (*)(int)>("fdatasync");
    std::string path;
    if (!allowedPlain(fdInFolder(fd, &path), "fdatasync", false, path))
        return -1;
    return next(fd);
}

int rename(const char* from, const char* to)
{
    static auto next = real<int (*)(const char*, const char*)>("rename");
    if (!allowedPlain(inFolder(from) || inFolder(to), "rename", false, to))
        return -1;
    return next(from, to);
}

int unlink(const char* path)
{
    static auto next = real<int (*)(const char*)>("unlink");
    if (!allowedPlain(inFolder(path), "unlink", false, path))
        return -1;
    return next(path);
}

} // extern "C"
