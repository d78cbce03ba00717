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

} // namespace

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
            connect(line, &QLineEdit::textEdited, this, &CellDelegate::commitTyped);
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

    // The editor open on a cell, if any.
    QWidget* currentEditor() const { return current_; }

private:
    // The keystroke's text goes to the model through the view, as a finished
    // edit's would.
    void commitTyped()
    {
        if (auto* line = qobject_cast<QLineEdit*>(sender())) emit commitData(line);
    }

    mutable QPointer<QWidget> current_;
};

GridModel::GridModel(Access access, QObject* parent)
    : QAbstractTableModel(parent), cells_(3, 3),
      cellFlags_(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                 (access == Access::Editable ? Qt::ItemIsEditable : Qt::NoItemFlags))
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
    return checkIndex(index, CheckIndexOption::IndexIsValid) ? cellFlags_ : Qt::NoItemFlags;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!(cellFlags_ & Qt::ItemIsEditable) || role != Qt::EditRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    cells_.setText(index.column(), index.row(), value.toString().toStdString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent), delegate_(new CellDelegate(this))
{
    setItemDelegate(delegate_);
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
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TStringGrid::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    gridModel_ = qobject_cast<GridModel*>(model);
    // A grid model's cells all have the same flags, and a grid at least one cell.
    const bool editable = model && model->flags(model->index(0, 0)) & Qt::ItemIsEditable;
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
    if (QWidget* editor = delegate_->currentEditor()) {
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
