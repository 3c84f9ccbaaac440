#pragma once
// Help: HTML pages in the folder "help" beside the program, found by keyword and opened in the
// user's browser.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace app {

// hlpMain: claims the keywords that begin with "HTML/"; the rest of such a keyword is a page
// address relative to the base address.
class HelpDatabase
{
public:
    static constexpr const char* kKeywordPrefix = "HTML/";

    void setBaseUrl(const QUrl& url) { m_baseUrl = url; }
    const QUrl& baseUrl() const { return m_baseUrl; }
    bool claims(const QString& keyword) const;
    QUrl pageUrl(const QString& keyword) const; // an empty URL when the keyword is not claimed

private:
    QUrl m_baseUrl;
};

// hlpBrowser: shows a page in the system's default browser. The system's opener (xdg-open) starts
// at once but may find no browser only later: that failure reaches the failure handler.
class HelpBrowser
{
public:
    using Opener = std::function<bool(const QUrl&)>;
    using Failure = std::function<void(const QUrl&)>;
    HelpBrowser();
    ~HelpBrowser();
    HelpBrowser(const HelpBrowser&) = delete;
    HelpBrowser& operator=(const HelpBrowser&) = delete;

    // Asks the system for its default browser: the desktop's opener of web pages (xdg-open).
    void findDefaultBrowser();
    void setOpener(Opener opener) { m_open = std::move(opener); }
    void setFailureHandler(Failure failure) { m_failure = std::move(failure); }
    // False when no browser could be started for the page.
    bool show(const QUrl& url) { return m_open && m_open(url); }

private:
    class Launcher;
    std::unique_ptr<Launcher> m_launcher;
    Opener m_open;
    Failure m_failure;
};

// What the user is told when no browser could open a help page: where the page is, to open it by hand.
QString NoBrowserText(const QUrl& page);

} // namespace app
