// The bases this process uses: their lock file (open-file-description locks, counted within the
// process), their change counter, the play-back of a crashed transaction, and the transaction the
// process runs over each.
#include "dbase/dbf_base.h"

#include "dbase/dbf_bytes.h"
#include "dbase/dbf_journal.h"
#include "dbase/dbf_table_impl.h"
#include "system/error.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace dbase {

using namespace detail;

namespace {

std::chrono::milliseconds g_busyTimeout {5000};

std::function<void(const QString&)>& recoveryNotice()
{
    static std::function<void(const QString&)> notice;
    return notice;
}

struct BaseState
{
    QString folder;
    FileHandle lockFd; // -1 when the folder allows no lock file (a read-only base)
    int shared = 0;
    int exclusive = 0;
    short held = F_UNLCK;
    // The running transaction: its parts, whether one of them failed, its journal.
    int parts = 0;
    bool failed = false;
    std::unique_ptr<Journal> journal;
    bool counted = false; // the change counter raised for it
    // The counts from ownFrom to ownTo were reached by this process's committed transactions.
    std::uint64_t ownFrom = 0;
    std::uint64_t ownTo = 0;
};

std::recursive_mutex& registryMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

BaseState& stateOf(const QString& folder)
{
    static std::map<QString, std::unique_ptr<BaseState>> states;
    auto& state = states[folder];
    if (!state) {
        state = std::make_unique<BaseState>();
        state->folder = folder;
    }
    return *state;
}

QString lockPathOf(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kLockFileName));
}

// The lock file is made by the first program that writes; readers of a base without one hold
// nothing (and look again after loading). It is opened again whenever no lock is held and the name
// names another file now (a restore put another base folder in its place).
void openLockFile(BaseState& s, bool create)
{
    const QByteArray native = nativePath(lockPathOf(s.folder));
    const bool holding = s.shared > 0 || s.exclusive > 0;
    if (s.lockFd.isOpen() && (holding || sameFile(s.lockFd.get(), native)))
        return;
    if (holding && !create)
        return;
    s.held = F_UNLCK;
    s.lockFd.reset(::open(native.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666));
    if (!s.lockFd.isOpen() && errno != ENOENT)
        s.lockFd.reset(::open(native.constData(), O_RDONLY | O_CLOEXEC));
    if (!s.lockFd.isOpen() && create)
        throwIo(lockPathOf(s.folder), "создать", errno);
}

bool setLock(int fd, const QString& folder, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        throwIo(lockPathOf(folder), "заблокировать", errno);
    }
}

[[noreturn]] void throwBusy(const QString& folder, bool writing)
{
    const double seconds = double(g_busyTimeout.count()) / 1000.0;
    throw rulmo::FileError(
        writing ? QStringLiteral("База данных %1 занята другой программой: она не освободилась за %2 с. "
                                 "Изменения не записаны.")
                      .arg(displayPath(folder))
                      .arg(seconds)
                : QStringLiteral("База данных %1 занята другой программой: она не освободилась за %2 с.")
                      .arg(displayPath(folder))
                      .arg(seconds));
}

// Sets the lock the counts call for; waits for other programs up to the busy timeout, with the
// registry left free meanwhile.
void applyLock(std::unique_lock<std::recursive_mutex>& guard, BaseState& s)
{
    const short wanted = s.exclusive > 0 ? F_WRLCK : s.shared > 0 ? F_RDLCK : F_UNLCK;
    if (wanted == s.held || !s.lockFd.isOpen())
        return;
    if (wanted == F_WRLCK && (::fcntl(s.lockFd.get(), F_GETFL) & O_ACCMODE) == O_RDONLY)
        throwIo(lockPathOf(s.folder), "открыть для записи", EACCES);
    const auto deadline = std::chrono::steady_clock::now() + g_busyTimeout;
    auto pause = std::chrono::microseconds(200);
    while (!setLock(s.lockFd.get(), s.folder, wanted)) {
        if (std::chrono::steady_clock::now() >= deadline)
            throwBusy(s.folder, wanted == F_WRLCK);
        guard.unlock();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
        guard.lock();
    }
    s.held = wanted;
}

void take(std::unique_lock<std::recursive_mutex>& guard, BaseState& s, BaseLock::Kind kind)
{
    openLockFile(s, kind == BaseLock::Kind::Exclusive);
    int& count = kind == BaseLock::Kind::Exclusive ? s.exclusive : s.shared;
    ++count;
    try {
        applyLock(guard, s);
    } catch (...) {
        --count;
        throw;
    }
}

void give(std::unique_lock<std::recursive_mutex>& guard, BaseState& s, BaseLock::Kind kind) noexcept
{
    int& count = kind == BaseLock::Kind::Exclusive ? s.exclusive : s.shared;
    --count;
    try {
        applyLock(guard, s); // a lighter lock never waits
    } catch (const rulmo::Error&) {
    }
}

std::uint64_t readCounter(const BaseState& s)
{
    char bytes[8] = {};
    if (!s.lockFd.isOpen() || ::pread(s.lockFd.get(), bytes, sizeof bytes, 0) != sizeof bytes)
        return 0;
    return le64(bytes);
}

std::uint64_t raiseCounter(BaseState& s)
{
    const std::uint64_t now = readCounter(s) + 1;
    char bytes[8];
    putLe64(bytes, now);
    if (s.lockFd.isOpen())
        (void)!::pwrite(s.lockFd.get(), bytes, sizeof bytes, 0);
    return now;
}

void notify(const QString& folder, const std::vector<QString>& files)
{
    QStringList names(files.begin(), files.end());
    const QString text = QStringLiteral("База данных восстановлена после сбоя: незавершённые изменения в %1 отменены "
                                        "(файлы: %2).")
                             .arg(displayPath(folder), names.join(QStringLiteral(", ")));
    if (recoveryNotice())
        recoveryNotice()(text);
    else
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// With the base held exclusively by this process and no transaction of its own running. A
// journal that another program's crash left is announced; this process's own rollback is not.
void playBack(BaseState& s, bool crashed)
{
    std::vector<QString> files;
    try {
        files = playBackJournal(s.folder);
    } catch (const rulmo::Error& e) {
        throw rulmo::FileError(QStringLiteral("Не удалось восстановить базу данных %1 после сбоя: %2")
                                   .arg(displayPath(s.folder), e.message()));
    }
    raiseCounter(s);
    s.ownFrom = s.ownTo = readCounter(s);
    if (crashed && !files.empty())
        notify(s.folder, files);
}

// Plays back a journal that no running transaction owns; takes the base exclusively for that
// unless this process holds it so already.
void recoverIfHot(std::unique_lock<std::recursive_mutex>& guard, BaseState& s)
{
    if (s.parts > 0 || s.shared > 0 || !journalHasContent(s.folder))
        return;
    take(guard, s, BaseLock::Kind::Exclusive);
    try {
        if (journalHasContent(s.folder))
            playBack(s, true);
    } catch (...) {
        give(guard, s, BaseLock::Kind::Exclusive);
        throw;
    }
    give(guard, s, BaseLock::Kind::Exclusive);
}

} // namespace

void setBusyTimeout(std::chrono::milliseconds timeout)
{
    g_busyTimeout = timeout;
}

std::chrono::milliseconds busyTimeout()
{
    return g_busyTimeout;
}

void setRecoveryNotice(std::function<void(const QString&)> notice)
{
    recoveryNotice() = std::move(notice);
}

QString baseFolderOf(const QString& tablePath)
{
    return QDir::cleanPath(QFileInfo(tablePath).absolutePath());
}

namespace {

QString keyOf(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

void recoverBase(const QString& folder)
{
    const QString key = keyOf(folder);
    if (!journalHasContent(key))
        return;
    std::unique_lock guard(registryMutex());
    recoverIfHot(guard, stateOf(key));
}

std::uint64_t baseChangeCount(const QString& folder)
{
    std::unique_lock guard(registryMutex());
    BaseState& s = stateOf(keyOf(folder));
    openLockFile(s, false);
    return readCounter(s);
}

bool onlyOwnChanges(const QString& folder, std::uint64_t seen, std::uint64_t now)
{
    std::unique_lock guard(registryMutex());
    const BaseState& s = stateOf(keyOf(folder));
    return seen == now || (s.ownFrom <= seen && seen <= s.ownTo && now == s.ownTo);
}

BaseLock::BaseLock(const QString& folder, Kind kind)
    : m_folder(keyOf(folder))
    , m_kind(kind)
{
    std::unique_lock guard(registryMutex());
    BaseState& s = stateOf(m_folder);
    if (kind == Kind::Shared && s.shared == 0 && s.exclusive == 0)
        recoverIfHot(guard, s);
    take(guard, s, kind);
    m_held = s.lockFd.isOpen();
    if (kind == Kind::Exclusive) {
        try {
            recoverIfHot(guard, s);
        } catch (...) {
            give(guard, s, kind);
            throw;
        }
    }
}

bool BaseLock::hasLockFile(const QString& folder)
{
    return QFileInfo::exists(lockPathOf(keyOf(folder)));
}

BaseLock::~BaseLock()
{
    std::unique_lock guard(registryMutex());
    give(guard, stateOf(m_folder), m_kind);
}

namespace detail {

Journal* runningJournal(const QString& folder)
{
    std::unique_lock guard(registryMutex());
    BaseState& s = stateOf(folder);
    if (s.parts == 0)
        return nullptr;
    if (!s.counted) {
        // The first write of the transaction: other programs' copies of the base are stale from now.
        const std::uint64_t before = readCounter(s);
        const std::uint64_t after = raiseCounter(s);
        if (before != s.ownTo)
            s.ownFrom = before;
        s.ownTo = after;
        s.counted = true;
    }
    return s.journal.get();
}

} // namespace detail

BaseTransaction::BaseTransaction(const QString& folder)
    : m_folder(keyOf(folder))
{
    std::unique_lock guard(registryMutex());
    BaseState& s = stateOf(m_folder);
    if (s.parts == 0) {
        take(guard, s, BaseLock::Kind::Exclusive);
        try {
            recoverIfHot(guard, s);
        } catch (...) {
            give(guard, s, BaseLock::Kind::Exclusive);
            throw;
        }
        s.journal = std::make_unique<Journal>(m_folder);
        s.failed = false;
        s.counted = false;
    }
    ++s.parts;
}

BaseTransaction::~BaseTransaction()
{
    rollback();
}

bool BaseTransaction::isRunning(const QString& folder)
{
    std::unique_lock guard(registryMutex());
    return stateOf(keyOf(folder)).parts > 0;
}

namespace {

// The last part has ended: the commit point, or the journal played back.
void finish(std::unique_lock<std::recursive_mutex>& guard, BaseState& s)
{
    std::unique_ptr<Journal> journal = std::move(s.journal);
    std::optional<rulmo::FileError> failure;
    if (!s.failed) {
        try {
            journal->commit();
        } catch (const rulmo::Error& e) {
            failure.emplace(e.message());
            s.failed = true;
        }
    }
    journal.reset();
    if (s.failed && s.counted) {
        try {
            playBack(s, false);
        } catch (const rulmo::Error& e) {
            if (!failure)
                failure.emplace(e.message());
        }
    }
    s.counted = false;
    give(guard, s, BaseLock::Kind::Exclusive);
    if (failure)
        throw rulmo::FileError(*failure);
}

} // namespace

void BaseTransaction::commit()
{
    if (m_ended)
        return;
    m_ended = true;
    std::unique_lock guard(registryMutex());
    BaseState& s = stateOf(m_folder);
    if (--s.parts == 0)
        finish(guard, s);
}

void BaseTransaction::rollback() noexcept
{
    if (m_ended)
        return;
    m_ended = true;
    std::unique_lock guard(registryMutex());
    BaseState& s = stateOf(m_folder);
    s.failed = true;
    if (--s.parts == 0) {
        try {
            finish(guard, s);
        } catch (const rulmo::Error&) {
            // The journal stays; the next opener plays it back.
        }
    }
}

} // namespace dbase
