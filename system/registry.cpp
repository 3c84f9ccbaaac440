// Parts of the registry shared by the Win32 registry and the INI hive.

#include "system/registry.h"

namespace rulmo::sys {

QString normalRegKeyPath(const QString& keyPath)
{
    qsizetype begin = 0;
    qsizetype end = keyPath.size();
    while (begin < end && keyPath.at(begin) == u'\\')
        ++begin;
    while (end > begin && keyPath.at(end - 1) == u'\\')
        --end;
    const QString path = keyPath.mid(begin, end - begin);
    if (path.isEmpty() || path.contains(QLatin1String("\\\\")))
        return {};
    return path;
}

} // namespace rulmo::sys
