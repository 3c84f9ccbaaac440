#pragma once
// The export files of other trackers written for the tests (tests/transfer/apps), by name.

#include <QString>

namespace apptest {

inline QString fixture(const char* name)
{
    return QStringLiteral(RULMO_SOURCE_DIR "/tests/transfer/apps/") + QString::fromLatin1(name);
}

} // namespace apptest
