/*
 * Sets process-wide state, the environment and the default locale, which must be in place before
 * the application object is made, because Qt picks its platform then.
 */
#include "tests/support/test_main.h"

#include <QLocale>

namespace testsupport {

PrivateHome::PrivateHome()
{
    if (!m_dir.isValid())
        return;
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void useRussianSettings()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

} // namespace testsupport
