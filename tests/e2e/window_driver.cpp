// A stand-in for the person in front of the built rulmo, loaded into it by the end-to-end tests
// with LD_PRELOAD, so that the program runs unchanged from its own main(). It watches the windows
// the program shows and writes one JSON line per window into the file that RULMO_E2E_JOURNAL
// names (the program itself reads no environment variable; this library does). Every message box
// is answered as a user would: Yes to a question, OK to anything else. Once the main window is on
// screen with its start-up done, the driver notes what it shows (title, header, report), opens
// the fuel screen and notes its rows, then closes the window with the close button, so that the
// program ends through its own exit question and close.

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

void note(const QJsonObject& entry)
{
    const QString path = qEnvironmentVariable("RULMO_E2E_JOURNAL");
    if (path.isEmpty())
        return;
    QFile journal(path);
    // Opened per line, so that whatever was seen is on disk however the program ends.
    if (journal.open(QIODevice::WriteOnly | QIODevice::Append))
        journal.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

template <typename Widget> QString textOf(const QWidget* window, const char* name)
{
    const auto* widget = window->findChild<const Widget*>(QLatin1String(name));
    if (widget == nullptr)
        return QStringLiteral("<%1 missing>").arg(QLatin1String(name));
    if constexpr (std::is_same_v<Widget, QPlainTextEdit>)
        return widget->toPlainText();
    else
        return widget->text();
}

class WindowDriver final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !widget->property("e2eSeen").toBool()) {
                widget->setProperty("e2eSeen", true);
                seen(widget);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void seen(QWidget* window)
    {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            answer(box);
        } else if (window->objectName() == QLatin1String("frmMain")) {
            // Shown by the program entry before its main loop: look once the loop runs.
            QPointer<QWidget> main(window);
            QTimer::singleShot(0, this, [this, main] {
                if (main)
                    inspectAndClose(main);
            });
        } else {
            note({{u"event"_s, u"window"_s}, {u"class"_s, QString::fromLatin1(window->metaObject()->className())},
                {u"name"_s, window->objectName()}});
        }
    }

    void answer(QMessageBox* box)
    {
        QAbstractButton* button = box->button(QMessageBox::Yes);
        if (button == nullptr)
            button = box->button(QMessageBox::Ok);
        note({{u"event"_s, u"message"_s}, {u"title"_s, box->windowTitle()}, {u"text"_s, box->text()},
            {u"answer"_s, button == nullptr ? QString() : button->text()}});
        if (button != nullptr) {
            // The box's own loop is running by the time this is called.
            QPointer<QAbstractButton> target(button);
            QTimer::singleShot(0, box, [target] {
                if (target)
                    target->click();
            });
        }
    }

    void inspectAndClose(QWidget* window)
    {
        QJsonObject entry {{u"event"_s, u"main"_s}, {u"title"_s, window->windowTitle()},
            {u"header"_s, textOf<QLabel>(window, "pnlHeader")}, {u"vehicle"_s, textOf<QLineEdit>(window, "edtTrans")},
            {u"job"_s, textOf<QLineEdit>(window, "edtWork")},
            {u"report"_s, textOf<QPlainTextEdit>(window, "memReport")},
            {u"log"_s, textOf<QPlainTextEdit>(window, "memLog")}, {u"icon"_s, !window->windowIcon().isNull()}};
        if (auto* fuel = window->findChild<QAction*>(QStringLiteral("actFuel")); fuel != nullptr && fuel->isEnabled()) {
            fuel->trigger();
            entry.insert(u"fuelHeader"_s, textOf<QLabel>(window, "pnlHeader"));
            const auto* grid = window->findChild<const QTableView*>(QStringLiteral("grdTable"));
            entry.insert(u"fuelRows"_s, grid != nullptr && grid->model() != nullptr ? grid->model()->rowCount() : -1);
        }
        note(entry);
        window->close();
        note({{u"event"_s, u"closed"_s}, {u"visible"_s, window->isVisible()}});
    }
};

void installDriver()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new WindowDriver(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)
