#pragma once
// Help: HTML pages in the folder "help" beside the program, found by keyword and opened in the
// user's browser.

#include <QString>
#include <QUrl>

#include <functional>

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

// hlpBrowser: shows a page in the system's default browser.
class HelpBrowser
{
public:
    using Opener = std::function<bool(const QUrl&)>;
    HelpBrowser();
    // Asks the system for its default browser: on this platform the desktop services start it.
    void findDefaultBrowser();
    void setOpener(Opener opener) { m_open = std::move(opener); }
    bool show(const QUrl& url) const { return m_open && m_open(url); }

private:
    Opener m_open;
};

} // namespace app
