#pragma once
// A base: the folder of tables that several programs share. Its lock file orders them (shared
// while one reads, exclusive while one writes); its journal keeps the original bytes of what a
// transaction overwrites, so that a crash or a failure anywhere puts every file back as it was.
//
// A transaction's files change in this order: the journal gets the original bytes and lengths
// and is synced, then the folder; then the tables are written and synced; then the journal is
// removed and the folder synced: the removal is the commit point. A journal whose writer no
// longer holds the base is played back by the next opener.

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace dbase {

// The files a base keeps beside its tables.
inline constexpr const char* kLockFileName = "rulmo.lock";
inline constexpr const char* kJournalFileName = "rulmo.journal";

// How long a program waits for a base that another program holds (5 seconds at start).
void setBusyTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds busyTimeout();

// Who hears, once per play-back, that a base was put back after a crash; stderr when unset.
void setRecoveryNotice(std::function<void(const QString&)> notice);

// The folder a table file belongs to, as the locks and transactions name it.
QString baseFolderOf(const QString& tablePath);

// Plays back the journal that a crashed transaction left in `folder`, if there is one.
// Throws rulmo::FileError when it cannot (the journal then stays for the next attempt).
void recoverBase(const QString& folder);

// The base's change counter: raised by every transaction that writes, and by every play-back.
std::uint64_t baseChangeCount(const QString& folder);
// Whether every change from count `seen` to count `now` was made by this process's own
// transactions that committed (so a copy kept up to date by them is still current).
bool onlyOwnChanges(const QString& folder, std::uint64_t seen, std::uint64_t now);

// A lock on a base, counted within the process: shared ones read together, an exclusive one
// writes alone. Waits up to busyTimeout() for another program, then throws rulmo::FileError
// naming the base. Taking one plays back a journal left by a crash first.
class BaseLock
{
public:
    enum class Kind { Shared, Exclusive };
    BaseLock(const QString& folder, Kind kind);
    ~BaseLock();
    BaseLock(const BaseLock&) = delete;
    BaseLock& operator=(const BaseLock&) = delete;

    // False for a shared lock on a base that no program has written yet (it has no lock file):
    // a reader checks with hasLockFile after loading that no writer began meanwhile.
    bool held() const { return m_held; }
    static bool hasLockFile(const QString& folder);

private:
    QString m_folder;
    Kind m_kind;
    bool m_held = false;
};

// One part of the process's transaction over a base: the first part begins it (the exclusive
// lock), every table write of the process into the base's files joins its journal while it runs,
// and it ends when its last part does: committed when every part committed, else rolled back by
// playing the journal back. Waits as BaseLock does; throws rulmo::FileError when the base stays
// busy (nothing written).
class BaseTransaction
{
public:
    explicit BaseTransaction(const QString& folder);
    ~BaseTransaction(); // a part neither committed nor rolled back rolls back
    BaseTransaction(const BaseTransaction&) = delete;
    BaseTransaction& operator=(const BaseTransaction&) = delete;

    // This part's writes stay. The last part to end makes the transaction durable; when that
    // fails, every file is put back and the error is thrown.
    void commit();
    void rollback() noexcept;

    // Whether this process runs a transaction over the base now.
    static bool isRunning(const QString& folder);

private:
    QString m_folder;
    bool m_ended = false;
};

} // namespace dbase
