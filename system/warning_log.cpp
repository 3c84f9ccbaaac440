/*
 * Passes each warning text on once, either to the newest registered listener or to standard error.
 * One process-wide channel holds the texts already said and the listener list, both guarded by its
 * mutex. A listener object adds itself on construction and takes itself out on destruction, so the
 * one registered before it takes over again.
 */
#include "system/warning_log.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace rulmo {

namespace {

// When the set reaches this size it is emptied whole, so a text said earlier can then be said once
// more.
constexpr qsizetype kRemembered = 4096;

struct Channel
{
    std::mutex mutex;
    QSet<QString> said;
    std::vector<const std::function<void(const QString&)>*> listeners; // the newest last
};

Channel& channel()
{
    static Channel c;
    return c;
}

} // namespace

void warn(const QString& text)
{
    Channel& c = channel();
    std::function<void(const QString&)> listener;
    {
        const std::lock_guard<std::mutex> lock(c.mutex);
        if (c.said.contains(text))
            return;
        // A run that meets very many damaged files forgets the oldest texts rather than grow.
        if (c.said.size() >= kRemembered)
            c.said.clear();
        c.said.insert(text);
        // The function is copied under the lock, so the call below does not depend on the
        // registered object staying alive.
        if (!c.listeners.empty())
            listener = *c.listeners.back();
    }
    // Outside the lock: a listener may itself say something.
    if (listener) {
        listener(text);
        return;
    }
    const QString program = QCoreApplication::applicationName();
    const QByteArray line = (program.isEmpty() ? text : program + QStringLiteral(": ") + text).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

WarningListener::WarningListener(std::function<void(const QString&)> listener)
    : m_listener(std::move(listener))
{
    Channel& c = channel();
    const std::lock_guard<std::mutex> lock(c.mutex);
    c.listeners.push_back(&m_listener);
}

WarningListener::~WarningListener()
{
    Channel& c = channel();
    const std::lock_guard<std::mutex> lock(c.mutex);
    // Removal goes by address, so listeners may end in any order, not only newest first.
    c.listeners.erase(std::remove(c.listeners.begin(), c.listeners.end(), &m_listener), c.listeners.end());
}

} // namespace rulmo
