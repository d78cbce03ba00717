// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/block_clipboard.h"

#include <QMimeData>
#include <QString>
#include <QStringList>

namespace blocks {

// Packs a copied block for the clipboard and, for a paste, judges from the formats on offer
// whether the text came from a spreadsheet. The text goes in whatever the block's size, while the
// HTML and RTF tables are built from the grid only for a block within htmlCells.
std::unique_ptr<QMimeData> blockMimeData(const std::string& text, const symmatrix::StringGrid& grid,
                                         CellRect rect)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(text));
    if (rect.cellCount() > htmlCells) return data;
    data->setHtml(QString::fromStdString(blockHtml(grid, rect)));
    data->setData(QStringLiteral("text/rtf"), QByteArray::fromStdString(blockRtf(grid, rect)));
    return data;
}

PasteSource pasteSource(const QMimeData* data)
{
    if (!data) return PasteSource::Text;
    for (const QString& format : data->formats()) {
        if (format == QLatin1String("application/x-libreoffice-tsvc") ||
            format == QLatin1String("application/x-gnumeric"))
            return PasteSource::Spreadsheet;
    }
    // An application that offers only a table is caught here; tag case does not matter, so <TABLE
    // counts too. HTML without a table is ordinary text.
    if (data->hasHtml() && data->html().contains(QLatin1String("<table"), Qt::CaseInsensitive))
        return PasteSource::Spreadsheet;
    return PasteSource::Text;
}

} // namespace blocks
