// The grid's painting of a check box cell: the unticked box shows in a light and a dark palette.

#include "screens/grid_delegate.h"
#include "screens/query_table_model.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Paints one unticked check box cell of 60 by 24 on `base` and counts the pixels that stand
// nearer to `text` than to the ground: the box's outline.
int outlinePixels(const QColor& base, const QColor& text, bool withDelegate)
{
    QStandardItemModel model(1, 1);
    auto* item = new QStandardItem;
    item->setData(static_cast<int>(screens::ButtonStyle::CheckBox), screens::QueryTableModel::ButtonStyleRole);
    item->setData(Qt::Unchecked, Qt::CheckStateRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    model.setItem(0, 0, item);
    QTableView view;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    view.setStyle(fusion.get());
    QPalette palette = view.palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    view.setPalette(palette);
    view.setModel(&model);
    screens::GridDelegate delegate({});
    QStyledItemDelegate plain;
    QStyledItemDelegate* painting = withDelegate ? static_cast<QStyledItemDelegate*>(&delegate) : &plain;

    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.rect = QRect(0, 0, 60, 24);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.displayAlignment = Qt::AlignCenter;
    QImage image(60, 24, QImage::Format_ARGB32);
    image.fill(base);
    {
        QPainter painter(&image);
        painting->paint(&painter, option, model.index(0, 0));
    }
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += distance(c, text) < distance(c, base) ? 1 : 0;
        }
    return count;
}

TEST(GridDelegate, AnUntickedBoxIsOutlinedInTheTextColourOfAnyPalette)
{
    const std::pair<QColor, QColor> palettes[] = {
        {QColor(0x2A, 0x2A, 0x2A), QColor(0xE6, 0xE6, 0xE6)}, // dark
        {QColor(Qt::white), QColor(Qt::black)},
    };
    for (const auto& [base, text] : palettes) {
        SCOPED_TRACE(base.name().toStdString());
        // The box's four sides, at least 10 pixels each.
        EXPECT_GE(outlinePixels(base, text, true), 40);
    }
    // What the style alone draws in the dark palette: next to nothing stands out.
    EXPECT_LT(outlinePixels(palettes[0].first, palettes[0].second, false), 40);
}

} // namespace
