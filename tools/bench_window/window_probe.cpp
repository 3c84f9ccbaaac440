// Loaded into the built rulmo by bench_window with LD_PRELOAD, so that the program runs unchanged
// from its own main(): once the main window is on screen and the main loop runs (its start-up,
// the refresh with the report included, is then done), the process ends at once. Exit code 0 when
// the report page shows a report, 3 when it is empty, 2 when a message box came up first.

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

class WindowProbe final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (qobject_cast<QMessageBox*>(widget) != nullptr)
                ::_exit(2);
            if (widget->isWindow() && widget->objectName() == QLatin1String("frmMain")) {
                QPointer<QWidget> main(widget);
                QTimer::singleShot(0, this, [main] {
                    const auto* report
                        = main ? main->findChild<const QPlainTextEdit*>(QStringLiteral("memReport")) : nullptr;
                    ::_exit(report != nullptr && !report->document()->isEmpty() ? 0 : 3);
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

void installProbe()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new WindowProbe(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
