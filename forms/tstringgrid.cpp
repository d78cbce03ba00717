// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/tstringgrid.h"

#include "forms/block_clipboard.h"
#include "forms/fitted_font.h"
#include "shell/application.h"
#include "shell/long_work.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <optional>
#include <stdexcept>

namespace {

// Every cell of the grid line's width.
constexpr int gridLine = 1;

// Cells smaller than this show no legible text; the grid draws them itself
// as lines, rather than asking the model for text nobody can read.
constexpr int legibleCell = 4;

// The arrow whose step Enter, Shift+Enter, Tab or Shift+Tab takes, as in a
// spreadsheet; none for any other key.
std::optional<Qt::Key> stepArrow(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods == Qt::NoModifier) return Qt::Key_Down;
        if (mods == Qt::ShiftModifier) return Qt::Key_Up;
        break;
    case Qt::Key_Tab:
        if (mods == Qt::NoModifier) return Qt::Key_Right;
        if (mods == Qt::ShiftModifier) return Qt::Key_Left;
        break;
    case Qt::Key_Backtab:
        if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) return Qt::Key_Left;
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

// Writes each keystroke into the cell at once, as the user types it; draws a
// text too wide for its cell smaller, and the tinted rows.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (grid_->rowTinted(index.row())) opt.backgroundBrush = grid_->tintColor();
        QStyle* style = grid_->style();
        // The style keeps this margin either side of a text and elides what
        // is wider; a shrunk text may use all but a pixel of the cell.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 1;
        const QRect room = opt.rect.adjusted(1, 0, -1, 0);
        std::optional<QFont> fitted;
        if (opt.fontMetrics.horizontalAdvance(opt.text) > opt.rect.width() - 2 * margin ||
            opt.fontMetrics.height() > opt.rect.height())
            fitted = fontToFit(opt.font, opt.text, room.size());
        if (!fitted) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, grid_);
            return;
        }
        const QString text = std::exchange(opt.text, QString());
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, grid_);
        const QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        painter->save();
        painter->setFont(*fitted);
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        painter->drawText(room, Qt::AlignCenter, text);
        painter->restore();
    }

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

    // Enter and Tab end the edit and step to the next cell, as they do
    // outside an edit, rather than Qt's way (Tab going on to edit the next
    // cell, row after row).
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            if (const std::optional<Qt::Key> arrow = stepArrow(*static_cast<QKeyEvent*>(event))) {
                grid_->commitEdit();
                grid_->stepCurrent(*arrow);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // The keystroke's text goes to the model through the view, as a finished
    // edit's would.
    void commitTyped()
    {
        if (auto* line = qobject_cast<QLineEdit*>(sender())) emit commitData(line);
    }

    TStringGrid* grid_;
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
    if (busy_ || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(cells_.text(index.column(), index.row()));
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return QStringLiteral("Строка %1, столбец %2: %3")
            .arg(index.row() + 1)
            .arg(index.column() + 1)
            .arg(QString::fromStdString(cells_.text(index.column(), index.row())));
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
    const std::string text = value.toString().toStdString();
    // A cell given back the text it has is no change.
    if (cells_.text(index.column(), index.row()) == text) return true;
    ++revision_;
    cells_.setText(index.column(), index.row(), text);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    emit cellSet(index);
    return true;
}

void GridModel::cellsChanged(blocks::CellRect rect)
{
    if (rect.cols <= 0 || rect.rows <= 0) return;
    emit dataChanged(index(rect.row, rect.col),
                     index(rect.row + rect.rows - 1, rect.col + rect.cols - 1),
                     {Qt::DisplayRole, Qt::EditRole});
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
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    QFont arial(QStringLiteral("Arial"), 8, QFont::Bold);
    setFont(arial);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TStringGrid::setModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& watch : std::as_const(changeWatch_))
        disconnect(watch);
    changeWatch_.clear();
    clearTint();
    QTableView::setModel(model);
    gridModel_ = qobject_cast<GridModel*>(model);
    // A grid model's cells all have the same flags, and a grid at least one cell.
    const bool editable = model && model->flags(model->index(0, 0)) & Qt::ItemIsEditable;
    setEditTriggers(editable ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed
                             : QAbstractItemView::NoEditTriggers);
    // The grid that only shows the matrix is the matrix; the one that edits
    // it, its editor.
    setAccessibleName(editable ? QStringLiteral("Редактор матрицы") : QStringLiteral("Матрица"));
    if (!model) return;
    using M = QAbstractItemModel;
    changeWatch_ = {
        connect(model, &M::modelReset, this, &TStringGrid::clearTint),
        connect(model, &M::dataChanged, this, &TStringGrid::clearTint),
        connect(model, &M::layoutChanged, this, &TStringGrid::clearTint),
        connect(model, &M::rowsInserted, this, &TStringGrid::clearTint),
        connect(model, &M::rowsRemoved, this, &TStringGrid::clearTint),
        connect(model, &M::columnsInserted, this, &TStringGrid::clearTint),
        connect(model, &M::columnsRemoved, this, &TStringGrid::clearTint),
    };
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
        // Qt gives the focus back to the grid only while the window is
        // active; it must come back to it in any case, not to a cell's
        // editor that is gone.
        const bool typing = window()->focusWidget() == editor;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (typing) setFocus();
    }
}

QModelIndex TStringGrid::cellAt(const QPoint& pos) const
{
    if (!model() || pos.x() < 0 || pos.y() < 0) return {};
    const qint64 col = (qint64(horizontalOffset()) + pos.x()) / (colWidth() + gridLine);
    const qint64 row = (qint64(verticalOffset()) + pos.y()) / (rowHeight() + gridLine);
    if (col >= ColCount() || row >= RowCount()) return {};
    return model()->index(int(row), int(col));
}

blocks::CellRect TStringGrid::selectedRect() const
{
    const QItemSelection selection =
        selectionModel() ? selectionModel()->selection() : QItemSelection();
    if (selection.isEmpty()) {
        const QModelIndex current = currentIndex();
        return current.isValid() ? blocks::CellRect{current.column(), current.row(), 1, 1}
                                 : blocks::CellRect{0, 0, 1, 1};
    }
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (const QItemSelectionRange& range : selection) {
        left = std::min(left, range.left());
        top = std::min(top, range.top());
        right = std::max(right, range.right());
        bottom = std::max(bottom, range.bottom());
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

void TStringGrid::selectRect(blocks::CellRect rect)
{
    if (!model() || rect.cols <= 0 || rect.rows <= 0) return;
    const QModelIndex topLeft = model()->index(rect.row, rect.col);
    const QModelIndex bottomRight =
        model()->index(rect.row + rect.rows - 1, rect.col + rect.cols - 1);
    selectionModel()->setCurrentIndex(topLeft, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(topLeft, bottomRight),
                             QItemSelectionModel::ClearAndSelect);
}

bool TStringGrid::allSelected() const
{
    return selectionModel() && selectionModel()->hasSelection() &&
           selectedRect() == blocks::CellRect{0, 0, ColCount(), RowCount()};
}

void TStringGrid::stepCurrent(Qt::Key arrow)
{
    // The arrow's own move, so the view follows it and a later Shift+arrow
    // selects from the new cell.
    QKeyEvent press(QEvent::KeyPress, arrow, Qt::NoModifier);
    keyPressEvent(&press);
}

bool TStringGrid::copySelection()
{
    if (!gridModel_) return false;
    const blocks::CellRect rect = selectedRect();
    const symmatrix::StringGrid& cells = gridModel_->cells();
    std::string text;
    const auto make = [&](symmatrix::Progress* progress) {
        const std::uint64_t size = blocks::blockTextSize(cells, rect, progress);
        if (size > blocks::maxTextBytes)
            throw std::runtime_error(blocks::tooLargeBlockMessage(size));
        text = blocks::blockText(cells, rect, progress, size);
    };
    if (rect.cellCount() <= blocks::quickCells)
        make(nullptr);
    else if (!LongWork::run(window(), QStringLiteral("Копирование ячеек…"),
                            [&](symmatrix::Progress& progress) { make(&progress); }))
        return false;
    QGuiApplication::clipboard()->setMimeData(blocks::blockMimeData(text, cells, rect).release());
    return true;
}

bool TStringGrid::typingChangesCell() const
{
    return editedCell_.isValid() && editedCell_.data(Qt::EditRole).toString() != textBeforeEdit_;
}

void TStringGrid::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        Application::dispatch([this] { copySelection(); });
        return;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        emit contextPopup(QPoint(-1, -1));
        return;
    }
    if (const std::optional<Qt::Key> arrow = stepArrow(*event)) {
        stepCurrent(*arrow);
        return;
    }
    const bool editable = editTriggers() != QAbstractItemView::NoEditTriggers;
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (editable) {
        if (event == QKeySequence::Paste) {
            emit pasteAsked();
            return;
        }
        if (event == QKeySequence::Cut) {
            emit cutAsked();
            return;
        }
        if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
            emit clearAsked();
            return;
        }
        if (event == QKeySequence::Undo) {
            emit undoAsked();
            return;
        }
        if (event == QKeySequence::Redo ||
            (event->key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier)) ||
            (event->key() == Qt::Key_Y && mods == Qt::ControlModifier)) {
            emit redoAsked();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

bool TStringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (state() == EditingState && editedCell_ == index)
        return QTableView::edit(index, trigger, event);
    // Taken before the edit starts: a typed key reaches the cell at once.
    const QPersistentModelIndex was = std::exchange(editedCell_, QPersistentModelIndex(index));
    const QString before = std::exchange(textBeforeEdit_, index.data(Qt::EditRole).toString());
    if (QTableView::edit(index, trigger, event)) return true;
    editedCell_ = was;
    textBeforeEdit_ = before;
    return false;
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QPersistentModelIndex cell = editedCell_;
    const QString before = textBeforeEdit_;
    // Escape puts back the text from before the typing, still as part of
    // the edit.
    if (hint == QAbstractItemDelegate::RevertModelCache && cell.isValid())
        model()->setData(cell, before);
    editedCell_ = QPersistentModelIndex();
    QTableView::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::RevertModelCache || !cell.isValid()) return;
    const QString after = cell.data(Qt::EditRole).toString();
    if (after != before) emit cellEdited(cell.column(), cell.row(), before, after);
}

void TStringGrid::tintRows(const std::vector<int>& numbers)
{
    tinted_.assign(std::size_t(RowCount()), false);
    for (int number : numbers)
        if (number >= 1 && number <= RowCount()) tinted_[std::size_t(number - 1)] = true;
    viewport()->update();
}

void TStringGrid::clearTint()
{
    if (tinted_.empty()) return;
    tinted_.clear();
    viewport()->update();
}

QColor TStringGrid::tintColor() const
{
    const QColor base = palette().color(QPalette::Base);
    const QColor highlight = palette().color(QPalette::Highlight);
    const auto mix = [](int a, int b) { return (2 * a + 3 * b) / 5; };
    return QColor(mix(highlight.red(), base.red()), mix(highlight.green(), base.green()),
                  mix(highlight.blue(), base.blue()));
}

bool TStringGrid::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
    // Found by division rather than through the item view, so a hover costs
    // the same at any order.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex cell = cellAt(help->pos());
    if (cell.isValid())
        QToolTip::showText(help->globalPos(), cell.data(Qt::ToolTipRole).toString(), viewport(),
                           visualRect(cell));
    else
        QToolTip::hideText();
    return true;
}

void TStringGrid::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextPopup(event->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1)
                                                                     : event->pos());
}

void TStringGrid::paintEvent(QPaintEvent* event)
{
    // While a block of cells changes the cells' texts are not to be read.
    if (colWidth() < legibleCell || rowHeight() < legibleCell || (gridModel_ && gridModel_->busy()))
        paintTinyCells();
    else
        QTableView::paintEvent(event);
}

// Draws only what the viewport shows, from the scroll offset on: the cost
// follows the viewport's size, not the matrix's.
void TStringGrid::paintTinyCells()
{
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.fillRect(area, palette().base());
    const int colStep = colWidth() + gridLine;
    const int rowStep = rowHeight() + gridLine;
    const int left = horizontalOffset();
    const int top = verticalOffset();
    const int firstCol = left / colStep;
    const int firstRow = top / rowStep;
    const int x0 = firstCol * colStep - left;
    const int y0 = firstRow * rowStep - top;
    const int right = int(std::min<qint64>(area.width(), qint64(ColCount()) * colStep - left));
    const int bottom = int(std::min<qint64>(area.height(), qint64(RowCount()) * rowStep - top));
    painter.setPen(palette().color(QPalette::Mid));
    for (int x = x0 + colStep - 1; x < right; x += colStep)
        painter.drawLine(x, 0, x, bottom - 1);
    for (int y = y0 + rowStep - 1; y < bottom; y += rowStep)
        painter.drawLine(0, y, right - 1, y);
    // A tinted row covers the lines across it, so that it shows even where
    // its cells are one pixel high.
    if (!tinted_.empty()) {
        const QColor tint = tintColor();
        for (int row = firstRow, y = y0; y < bottom; ++row, y += rowStep)
            if (rowTinted(row)) painter.fillRect(0, y, right, rowStep - gridLine, tint);
    }
    if (selectionModel() && selectionModel()->hasSelection()) {
        const blocks::CellRect block = selectedRect();
        const QRect selected(
            QPoint(int(qint64(block.col) * colStep - left), int(qint64(block.row) * rowStep - top)),
            QPoint(int(qint64(block.col + block.cols) * colStep - left) - 1,
                   int(qint64(block.row + block.rows) * rowStep - top) - 1));
        QColor shade = palette().color(QPalette::Highlight);
        shade.setAlpha(128);
        painter.fillRect(selected.intersected(area), shade);
    }
    const QModelIndex current = currentIndex();
    if (current.isValid())
        painter.fillRect(visualRect(current), palette().color(QPalette::Highlight));
}
