/*
 * Asks the desktop's notification service over D-Bus to show one message, then runs a local event
 * loop until the user answers or the time is up. The signal handlers are connected before the
 * request is sent, and they act only once the reply has supplied the notification's id. The
 * caller's `open` runs after the loop has ended, inside the same call.
 */
#include "desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <optional>

namespace reports_cli {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 1000;

// A D-Bus address value: bytes other than the optionally escaped ones as %XX.
QString addressValue(const QString& path)
{
    QString value;
    for (const char byte : path.toUtf8()) {
        // Plain char may be signed, and a byte above 0x7F would then become a negative number.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || QByteArray("-_/.\\*").contains(byte))
            value += QLatin1Char(byte);
        else
            value += QStringLiteral("%%%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return value;
}

// The session bus named by the environment, or the user's bus socket in the runtime folder;
// never one started for the purpose (no auto-launch).
std::optional<QDBusConnection> sessionBus()
{
    // An address in the environment is decisive: if that bus cannot be reached, the runtime
    // folder's socket is not tried.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected())
            return bus;
        return std::nullopt;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    // With the variable unset, the path would be "/bus" at the root, so the empty folder is ruled
    // out first.
    if (runtime.isEmpty() || !QFileInfo(socket).exists())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + addressValue(socket), QStringLiteral("rulmo-report-session"));
    if (bus.isConnected())
        return bus;
    return std::nullopt;
}

// Receives the service's signals about the one notification and ends the wait on either.
class NotificationWatch final : public QObject
{
    Q_OBJECT
public:
    explicit NotificationWatch(QEventLoop& loop)
        : m_loop(loop)
    {
    }
    // Valid only while idKnown is true. The service's signals also concern other programs'
    // notifications, and the id tells them apart.
    uint id = 0;
    bool idKnown = false;
    bool clicked = false;

public Q_SLOTS:
    void actionInvoked(uint notification, const QString& action)
    {
        if (!idKnown || notification != id)
            return;
        // An action other than "default" ends the wait without counting as a click, and a click
        // once seen is kept.
        clicked = clicked || action == QLatin1String("default");
        m_loop.quit();
    }
    // The second number, the reason for closing, has no effect. `clicked` is left alone, so a
    // close that follows a click does not cancel it.
    void closed(uint notification, uint)
    {
        if (idKnown && notification == id)
            m_loop.quit();
    }

private:
    QEventLoop& m_loop;
};

} // namespace

bool ShowNotification(const Notification& notification, const std::function<void()>& open, int waitMs)
{
    std::optional<QDBusConnection> bus = sessionBus();
    if (!bus)
        return false;
    QEventLoop loop;
    NotificationWatch watch(loop);
    // Listening before asking, so that an answer at once is not missed.
    bus->connect(
        kService, kPath, kInterface, QStringLiteral("ActionInvoked"), &watch, SLOT(actionInvoked(uint, QString)));
    bus->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), &watch, SLOT(closed(uint, uint)));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.rulmo.rulmo"));
    // The notification specification wants this hint as a byte, hence the uchar; 2 is critical and
    // 1 is normal.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notification.urgent ? 2 : 1)));
    // The order and types of the arguments must match the Notify signature. The uint 0 asks for a
    // new notification instead of replacing one, the actions are pairs of key and label, and -1
    // leaves the expiry to the service.
    call << QStringLiteral("rulmo") << uint {0} << QStringLiteral("org.rulmo.rulmo") << notification.summary
         << notification.body << QStringList {QStringLiteral("default"), notification.actionText} << hints << int {-1};
    const QDBusMessage reply = bus->call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    watch.id = reply.arguments().constFirst().toUInt();
    watch.idKnown = true;
    // The wait is counted from the service's reply, so the time spent on the call itself comes on
    // top of it.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (watch.clicked && open)
        open();
    return true;
}

} // namespace reports_cli

#include "desktop_notification.moc"
