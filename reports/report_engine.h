#pragma once
// The printed-report engine: a template file (our JSON format, see assets/reports/main.frf),
// values that the program gives by name while the report is prepared, and the one-page A4 layout
// painted onto a printer, a PDF file or the preview.

#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPaintDevice;
class QTextLayout;

namespace reports {

// A tab stop of a line of text, in millimetres from the left edge of its item: the text after
// the tab starts there, or ends there when it is right-aligned.
struct TabStop
{
    double position = 0;
    bool right = false;
};

// One element of a page, in millimetres from the top left corner of the printable area.
struct TemplateItem
{
    enum class Kind { Text, Line };
    Kind kind = Kind::Text;
    QRectF rect; // Text: the box; Line: from topLeft to bottomRight
    QString text; // with variables in square brackets: "[DateBegin]"
    QString fontFamily;
    double fontSize = 10.0; // points
    bool bold = false;
    bool italic = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = true;
    bool continueOnNextPages = false; // text that does not fit goes on to further pages
    bool everyPage = false; // drawn on every page, not only on the first
    double lineWidth = 0.3; // Line: millimetres
    // Text: the tab stops of each paragraph (line) of the text, in order; paragraphs past the list
    // have none. Set by the program (tables laid out in columns), not read from a template file.
    std::vector<std::vector<TabStop>> paragraphTabs;
};

// The width of a text in millimetres, in a font of the given family and size, as the engine lays
// it out on every device.
double TextWidthMm(const QString& text, const QString& fontFamily, double fontSize, bool bold = false);

struct ReportTemplate
{
    QString path; // where it was loaded from
    QString title; // shown by the preview
    bool landscape = false;
    QMarginsF margins {20, 15, 15, 15}; // millimetres: left, top, right, bottom
    std::vector<TemplateItem> items;

    // Reads a template file; a missing, unreadable or malformed file throws rulmo::FileError.
    static ReportTemplate load(const QString& path);
    static ReportTemplate parse(const QByteArray& content, const QString& path);
};

// The names of the template's variables, in the order of their first use; the engine's own
// variables ("PAGE#", "TOTALPAGES", "DATE", "TIME") are not among them.
QStringList TemplateVariables(const ReportTemplate& reportTemplate);

// Asked for each variable while a report is prepared: the slot holds the engine's value (empty
// for a name the engine does not know) and may be changed.
using ValueRequest = std::function<void(const QString& name, QVariant& value)>;

// A template with its variables answered, ready to be laid out on a device.
class PreparedReport
{
public:
    PreparedReport() = default;
    PreparedReport(ReportTemplate reportTemplate, QHash<QString, QString> values);

    const ReportTemplate& reportTemplate() const { return m_template; }
    QString valueOf(const QString& name) const { return m_values.value(name); }
    // An item's text with its variables replaced (page variables left for the page).
    QString itemText(const TemplateItem& item) const;

    // Lays the report out at the one resolution of every device (so preview, printer and PDF
    // break alike); each page lists what is drawn on it. Blanks of digit groups never break.
    struct Placed;
    struct Layout;
    std::shared_ptr<Layout> layOut() const;
    int pageCount(const Layout& layout) const;
    // The pages whose text holds `text` (letter case ignored).
    std::vector<int> pagesContaining(const Layout& layout, const QString& text) const;

    // Paints one page (from 0), scaled to the painter's device; occurrences of `highlight` get a
    // marker behind them. Returns the text lines drawn, in drawing order.
    QStringList paintPage(QPainter& painter, const Layout& layout, int page, const QString& highlight = {}) const;
    // Paints every page onto a printer or PDF writer, starting new pages on it as needed;
    // occurrences of `highlight` are marked (the preview's find). Returns each page's lines drawn.
    std::vector<QStringList> print(QPagedPaintDevice& device, const QString& highlight = {}) const;
    // Writes the report as a PDF file; throws rulmo::FileError when it cannot be written.
    std::vector<QStringList> exportPdf(const QString& path) const;

private:
    ReportTemplate m_template;
    QHash<QString, QString> m_values;
};

// The report component of the main window: holds the template last loaded and asks for values.
class ReportEngine
{
public:
    void loadFromFile(const QString& path); // throws rulmo::FileError; keeps the old template then
    bool hasTemplate() const { return m_loaded; }
    const ReportTemplate& reportTemplate() const { return m_template; }

    ValueRequest onGetValue;

    // Asks for every variable of the template and returns the report ready to lay out.
    PreparedReport prepareReport() const;

private:
    ReportTemplate m_template;
    bool m_loaded = false;
};

} // namespace reports
