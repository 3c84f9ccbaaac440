/*
 * Turns help keywords into page addresses and opens them through a replaceable function, by
 * default the desktop services.
 */
#include "app/help_system.h"

#include <QDesktopServices>

namespace app {

bool HelpDatabase::claims(const QString& keyword) const
{
    return keyword.startsWith(QLatin1String(kKeywordPrefix), Qt::CaseInsensitive);
}

QUrl HelpDatabase::pageUrl(const QString& keyword) const
{
    if (!claims(keyword)) {
        return {};
    }
    const QString page = keyword.mid(int(qstrlen(kKeywordPrefix)));
    // The base must end in a slash, because resolving replaces whatever follows its last one:
    // "HTML/run.htm" over ".../help/" gives ".../help/run.htm", over ".../help" only
    // ".../run.htm".
    return m_baseUrl.resolved(QUrl(page));
}

HelpBrowser::HelpBrowser()
{
    findDefaultBrowser();
}

void HelpBrowser::findDefaultBrowser()
{
    m_open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

} // namespace app
