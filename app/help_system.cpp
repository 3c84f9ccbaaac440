#include "app/help_system.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <vector>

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

// Runs xdg-open for a page and watches its end: it exits with an error when the desktop has no
// browser for the page. xdg-open may also run as long as the browser it started, so a run still
// going when the program ends is let go, not ended: the user's browser stays open.
class HelpBrowser::Launcher
{
public:
    explicit Launcher(QString program)
        : m_program(std::move(program))
    {
    }
    ~Launcher()
    {
        // Deleting a QProcess would end the browser it runs: the runs still going are let go.
        for (QProcess* process : m_running) {
            QObject::disconnect(process, nullptr, nullptr, nullptr);
        }
    }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    bool open(const QUrl& url, const Failure& failed)
    {
        auto* process = new QProcess;
        process->setProgram(m_program);
        process->setArguments({url.toString(QUrl::FullyEncoded)});
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        m_running.push_back(process);
        QObject::connect(process, &QProcess::finished, process, [this, process, url, failed](int code, QProcess::ExitStatus status) {
            forget(process);
            if ((status != QProcess::NormalExit || code != 0) && failed) {
                failed(url);
            }
        });
        process->start();
        if (!process->waitForStarted()) {
            forget(process);
            return false;
        }
        return true;
    }

private:
    void forget(QProcess* process)
    {
        std::erase(m_running, process);
        process->deleteLater();
    }

    QString m_program;
    std::vector<QProcess*> m_running;
};

HelpBrowser::HelpBrowser()
{
    findDefaultBrowser();
}

HelpBrowser::~HelpBrowser() = default;

void HelpBrowser::findDefaultBrowser()
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // No desktop opener: whatever the platform's desktop services can do, said at once.
        m_launcher.reset();
        m_open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
        return;
    }
    m_launcher = std::make_unique<Launcher>(opener);
    m_open = [this](const QUrl& url) { return m_launcher->open(url, m_failure); };
}

QString NoBrowserText(const QUrl& page)
{
    const QString where = page.isLocalFile() ? QDir::toNativeSeparators(page.toLocalFile()) : page.toString();
    return QStringLiteral("Не удалось открыть справку: нет браузера, который открыл бы страницу.\n"
                          "Страница справки: \"%1\"")
        .arg(where);
}

} // namespace app
