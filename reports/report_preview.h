#pragma once
// The preview window of the printed report: zoom, load another template, save as PDF, print,
// find, help and exit, over Qt's print preview.

#include "reports/report_engine.h"

#include <QDialog>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;

namespace reports {

class ReportPreview final : public QDialog
{
    Q_OBJECT
public:
    // `engine` asks the program's values again when another template is loaded.
    ReportPreview(const ReportEngine& engine, PreparedReport report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    const PreparedReport& report() const { return m_report; }
    QPrintPreviewWidget* previewWidget() const { return m_preview; }
    int pageCount() const;

    // The preview's commands; the buttons run them, and they can be run directly.
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void fitPage();
    void loadTemplate(const QString& path); // throws rulmo::FileError; keeps the report shown then
    void saveAsPdf(const QString& path); // throws rulmo::FileError
    void printReport(); // asks for the printer
    bool find(const QString& text); // next page with the text after the current one, highlighted
    void showHelp();

    QAction* action(const QString& objectName) const;
    // The lines drawn on each page when the preview last painted the report.
    const std::vector<QStringList>& shownPages() const { return m_shownPages; }
    QString pageLabelText() const;
    // Where "Сохранить" proposes to write: report.pdf in the user's documents folder.
    static QString defaultSavePath();

private:
    void paintRequested(QPrinter* printer);
    void runGuarded(const std::function<void()>& work);
    void updatePageLabel();
    void updateTitle();

    const ReportEngine& m_engine;
    PreparedReport m_report;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_preview = nullptr;
    QLabel* m_pageLabel = nullptr;
    QString m_findText;
    std::vector<QStringList> m_shownPages;
};

} // namespace reports
