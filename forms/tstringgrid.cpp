#include "forms/tstringgrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

namespace {

// Every cell of the grid line's width.
constexpr int gridLine = 1;

// Cells smaller than this show no legible text; the grid draws them itself
// as lines, rather than asking the model for text nobody can read.
constexpr int legibleCell = 4;

// Writes each keystroke into the cell at once, as the user types it.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setAlignment(Qt::AlignCenter);
            connect(line, &QLineEdit::textEdited, this,
                    [this, line] { emit const_cast<CellDelegate*>(this)->commitData(line); });
        }
        current_ = editor;
        return editor;
    }

    // The model's answer to each keystroke comes back here; an editor that
    // already shows that text is left alone, so its cursor, selection and
    // undo stay as the user made them. The cells keep any text byte for byte,
    // so the text typed is the text read back.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (line->text() == index.data(Qt::EditRole).toString()) return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    QWidget* currentEditor() const { return current_; }

private:
    mutable QPointer<QWidget> current_;
};

} // namespace

GridModel::GridModel(symmatrix::StringGrid& cells, QObject* parent)
    : QAbstractTableModel(parent), cells_(cells)
{
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cells_.rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cells_.colCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(cells_.text(index.column(), index.row()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return editable_ ? flags | Qt::ItemIsEditable : flags;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!editable_ || role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    cells_.setText(index.column(), index.row(), value.toString().toStdString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

TStringGrid::TStringGrid(QWidget* parent)
    : QTableView(parent), cells_(3, 3), model_(new GridModel(cells_, this))
{
    setModel(model_);
    setItemDelegate(new CellDelegate(this));
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->hide();
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(1);
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setShowGrid(true);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    QFont arial(QStringLiteral("Arial"), 8, QFont::Bold);
    setFont(arial);
    setEditable(false);
}

void TStringGrid::setEditable(bool editable)
{
    editable_ = editable;
    model_->setEditable(editable);
    setEditTriggers(editable ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

int TStringGrid::colWidth() const
{
    return horizontalHeader()->defaultSectionSize() - gridLine;
}

int TStringGrid::rowHeight() const
{
    return verticalHeader()->defaultSectionSize() - gridLine;
}

void TStringGrid::setColWidth(int width)
{
    horizontalHeader()->setDefaultSectionSize(width + gridLine);
}

void TStringGrid::setRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(height + gridLine);
}

void TStringGrid::setFontSize(int points)
{
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
}

void TStringGrid::commitEdit()
{
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = static_cast<CellDelegate*>(itemDelegate())->currentEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TStringGrid::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextPopup(event->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1)
                                                                     : event->pos());
}

void TStringGrid::paintEvent(QPaintEvent* event)
{
    if (colWidth() < legibleCell || rowHeight() < legibleCell)
        paintTinyCells();
    else
        QTableView::paintEvent(event);
}

void TStringGrid::paintTinyCells()
{
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.fillRect(area, palette().base());
    painter.setPen(palette().color(QPalette::Mid));
    const int colStep = colWidth() + gridLine;
    const int rowStep = rowHeight() + gridLine;
    const int right = std::min(area.width(), ColCount() * colStep);
    const int bottom = std::min(area.height(), RowCount() * rowStep);
    for (int x = colStep - 1; x < right; x += colStep)
        painter.drawLine(x, 0, x, bottom - 1);
    for (int y = rowStep - 1; y < bottom; y += rowStep)
        painter.drawLine(0, y, right - 1, y);
}
