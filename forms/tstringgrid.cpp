// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/tstringgrid.h"

#include "forms/block_clipboard.h"
#include "forms/fitted_font.h"
#include "forms/grid_ruler.h"
#include "shell/application.h"
#include "shell/long_work.h"

#include "cells/int_text.h"
#include "matrix/umatr.h"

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
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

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

// A notch of the wheel: one zoom step.
constexpr int wheelNotch = 120;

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

// How each text is drawn in the zoomed cells: laid out once for the cells'
// font and size, then only placed, so that a view of thousands of cells is
// drawn at once. A text the cells can't show legibly, even drawn smaller, is
// drawn as a bar of its length.
class ZoomedTexts {
public:
    struct Drawn {
        QStaticText text;
        int font = -1; // in font(); -1 for a bar
    };

    // Forgets the texts laid out when the cells' font or size changed.
    void use(const QFont& font, QSize cell, int margin)
    {
        if (font == font_ && cell == cell_ && margin == margin_) return;
        font_ = font;
        cell_ = cell;
        margin_ = margin;
        fonts_ = {font};
        legible_ = QFontInfo(font).pixelSize() >= legibleTextPixels;
        drawn_.clear();
    }

    const Drawn& of(const QString& text)
    {
        auto it = drawn_.constFind(text);
        if (it != drawn_.constEnd()) return *it;
        // Texts all different (a matrix of any int32): the memory stays small.
        if (drawn_.size() >= maxTexts) drawn_.clear();
        return *drawn_.insert(text, layOut(text));
    }

    const QFont& font(int i) const { return fonts_[std::size_t(i)]; }

private:
    static constexpr qsizetype maxTexts = 1 << 14;

    // The same choice as the fitted view's: the cells' font where the text
    // fits it, else one just small enough, but legible.
    Drawn layOut(const QString& text)
    {
        Drawn drawn;
        if (!legible_) return drawn;
        const QFontMetrics metrics(font_);
        std::optional<QFont> fitted;
        if (metrics.horizontalAdvance(text) <= cell_.width() - 2 * margin_ &&
            metrics.height() <= cell_.height())
            fitted = font_;
        else
            fitted = fontToFit(font_, text, cell_ - QSize(2, 0));
        if (!fitted) return drawn;
        const auto known = std::find(fonts_.begin(), fonts_.end(), *fitted);
        drawn.font = int(known - fonts_.begin());
        if (known == fonts_.end()) fonts_.push_back(*fitted);
        drawn.text.setText(text);
        drawn.text.setTextFormat(Qt::PlainText);
        drawn.text.prepare(QTransform(), *fitted);
        return drawn;
    }

    QFont font_;
    QSize cell_;
    int margin_ = 0;
    bool legible_ = false;
    std::vector<QFont> fonts_;
    QHash<QString, Drawn> drawn_;
};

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
        const GridModel* model = grid_->gridModel();
        const bool unsavable = model && model->unsavableReason(index.column(), index.row());
        if (unsavable) opt.backgroundBrush = grid_->unsavableColor();
        drawCell(painter, opt);
        if (!unsavable) return;
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(TStringGrid::unsavableMarkColor());
        painter->drawPolygon(TStringGrid::unsavableMark(opt.rect));
        painter->restore();
    }

    // The style's cell, its text drawn smaller where it is too wide.
    void drawCell(QPainter* painter, QStyleOptionViewItem& opt) const
    {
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
            // textEdited comes from the user's typing and not from setText, so a text that
            // setEditorData puts into the editor does not come back here as another keystroke.
            connect(line, &QLineEdit::textEdited, this, &CellDelegate::commitTyped);
        }
        // Kept for commitEdit, which needs the open editor. The QPointer becomes null by itself
        // when the view deletes the editor; it is mutable because this method is const.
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
        // The signal leads through the view's commitData to GridModel::setData, whose dataChanged
        // then brings the view to setEditorData. The editor stays open throughout.
        if (auto* line = qobject_cast<QLineEdit*>(sender())) emit commitData(line);
    }

    TStringGrid* grid_;
    mutable QPointer<QWidget> current_;
};

// The flags are worked out once and are the same for every cell, which lets TStringGrid::setModel
// judge the whole model by its first cell.
GridModel::GridModel(Access access, QObject* parent)
    : QAbstractTableModel(parent), cells_(3, 3),
      cellFlags_(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                 (access == Access::Editable ? Qt::ItemIsEditable : Qt::NoItemFlags))
{
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // A cell has no children in a table model, so a valid parent has no rows.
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
    case Qt::AccessibleDescriptionRole: {
        QString tip = QStringLiteral("Строка %1, столбец %2: %3")
                          .arg(index.row() + 1)
                          .arg(index.column() + 1)
                          .arg(QString::fromStdString(cells_.text(index.column(), index.row())));
        if (const char* reason = unsavableReason(index.column(), index.row()))
            tip +=
                QStringLiteral("\nЯчейку не записать в файл: %1.").arg(QString::fromUtf8(reason));
        return tip;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

const char* GridModel::unsavableReason(int col, int row) const
{
    // Empty cells and numbers always save; only other texts are asked about.
    const symmatrix::StringGrid::Cell cell = cells_.at(col, row);
    return cell.kind == symmatrix::StringGrid::Kind::Text ? symmatrix::unwritableReason(cell.text)
                                                          : nullptr;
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

// Turns a position and counts into the two inclusive corners dataChanged needs: column 1, row 2, 3
// columns and 2 rows become rows 2 to 3 and columns 1 to 3. An empty rectangle has no corners and
// sends nothing.
void GridModel::cellsChanged(blocks::CellRect rect)
{
    if (rect.cols <= 0 || rect.rows <= 0) return;
    emit dataChanged(index(rect.row, rect.col),
                     index(rect.row + rect.rows - 1, rect.col + rect.cols - 1),
                     {Qt::DisplayRole, Qt::EditRole});
}

TStringGrid::TStringGrid(QWidget* parent)
    : QTableView(parent), delegate_(new CellDelegate(this)),
      rowRuler_(new GridRuler(Qt::Vertical, this)),
      columnRuler_(new GridRuler(Qt::Horizontal, this)), zoomSteps_{GridFit{1, 1, 1}},
      zoomedTexts_(std::make_unique<ZoomedTexts>())
{
    setItemDelegate(delegate_);
    setVerticalHeader(rowRuler_);
    setHorizontalHeader(columnRuler_);
    setCornerButtonEnabled(false);
    // The view moves by whole cells, which a zoom at a point counts on.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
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

TStringGrid::~TStringGrid() = default;

// Besides showing the model, this sets how the grid behaves: whether keys and double clicks start
// an edit, which name assistive tools read, and which of the model's signals drop the tint.
void TStringGrid::setModel(QAbstractItemModel* model)
{
    // The old model may live on, and its later changes must not clear a tint set on the new one's
    // rows.
    for (const QMetaObject::Connection& watch : std::as_const(changeWatch_))
        disconnect(watch);
    changeWatch_.clear();
    clearTint();
    QTableView::setModel(model);
    // Null for a model of another class; copySelection then copies nothing and paintEvent takes
    // the model as not busy.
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
    // Each signal by which a model tells of changed, moved, added or removed cells ends the tint,
    // since row numbers found earlier may no longer name the same rows.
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

// A header section includes the grid line, so a section of 99 pixels is a column width of 98;
// setColWidth adds the same pixel back.
int TStringGrid::colWidth() const
{
    return horizontalHeader()->defaultSectionSize() - gridLine;
}

int TStringGrid::rowHeight() const
{
    return verticalHeader()->defaultSectionSize() - gridLine;
}

void TStringGrid::showCells(const GridFit& cells)
{
    // Each header would tell the view of every one of its sections resized,
    // 40000 signals at that order; the view is told once instead.
    for (auto [header, size] : {std::pair(horizontalHeader(), cells.colWidth),
                                std::pair(verticalHeader(), cells.rowHeight)}) {
        const QSignalBlocker quiet(header);
        header->setDefaultSectionSize(size + gridLine);
    }
    QFont f = font();
    f.setPointSize(cells.fontSize);
    setFont(f);
}

void TStringGrid::fitTo(std::vector<GridFit> steps)
{
    if (steps.empty()) return;
    zoomSteps_ = std::move(steps);
    wheelZoom_ = 0;
    showStep(0);
}

void TStringGrid::showStep(int step)
{
    zoomStep_ = step;
    showCells(zoomSteps_[std::size_t(step)]);
    // The numbers stand beside the cells while zoomed in; the fitted view
    // keeps all of the grid for the cells.
    rowRuler_->setVisible(step > 0);
    columnRuler_->setVisible(step > 0);
    updateGeometries();
    followScrollBars();
    viewport()->update();
}

void TStringGrid::putCellAt(int col, int row, QPoint at)
{
    // The scroll bars count whole cells: the first cell shown is the one that
    // puts this cell under at.
    horizontalScrollBar()->setValue(col - std::max(0, at.x()) / (colWidth() + gridLine));
    verticalScrollBar()->setValue(row - std::max(0, at.y()) / (rowHeight() + gridLine));
    followScrollBars();
}

void TStringGrid::followScrollBars()
{
    // A scroll bar whose value stays tells nobody, yet its first cell now
    // begins elsewhere.
    horizontalHeader()->setOffsetToSectionPosition(horizontalScrollBar()->value());
    verticalHeader()->setOffsetToSectionPosition(verticalScrollBar()->value());
    // A cell being typed into keeps its line edit over it.
    updateEditorGeometries();
}

void TStringGrid::zoomAt(int steps, QPoint anchor)
{
    const int to = std::clamp(zoomStep_ + steps, 0, zoomStepCount() - 1);
    if (!model() || to == zoomStep_) return;
    // The cell under the anchor, the last where the matrix ends short of it;
    // and the anchor's place on the screen, which the numbers move in the
    // viewport.
    const auto cellOn = [](qint64 offset, int at, int step, int count) {
        return int(std::min<qint64>(count - 1, (offset + std::max(0, at)) / step));
    };
    const int col = cellOn(horizontalOffset(), anchor.x(), colWidth() + gridLine, ColCount());
    const int row = cellOn(verticalOffset(), anchor.y(), rowHeight() + gridLine, RowCount());
    const QPoint screen = viewport()->mapToGlobal(anchor);
    showStep(to);
    putCellAt(col, row, viewport()->mapFromGlobal(screen));
}

void TStringGrid::zoomAtCurrent(int steps)
{
    const QModelIndex current = currentIndex();
    const QRect area = viewport()->rect();
    if (!current.isValid()) {
        zoomAt(steps, area.center());
        return;
    }
    // A current cell out of view comes to the middle.
    const QRect cell = visualRect(current);
    const QPoint anchor = area.contains(cell.center()) ? cell.center() : area.center();
    const int to = std::clamp(zoomStep_ + steps, 0, zoomStepCount() - 1);
    if (to != zoomStep_) {
        const QPoint screen = viewport()->mapToGlobal(anchor);
        showStep(to);
        putCellAt(current.column(), current.row(), viewport()->mapFromGlobal(screen));
    }
    scrollTo(current);
}

void TStringGrid::showFitted()
{
    zoomAtCurrent(-zoomStep_);
}

void TStringGrid::goToCell(int col, int row)
{
    if (!model() || col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
    const QModelIndex cell = model()->index(row, col);
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    scrollTo(cell);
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

// With columns 20 wide the step is 21, so x = 20, the grid line, still belongs to column 0 and x =
// 21 to column 1. Negative positions are turned away first, because division rounds toward zero
// and would give them cell 0. The sums are made in 64 bits.
QModelIndex TStringGrid::cellAt(const QPoint& pos) const
{
    if (!model() || pos.x() < 0 || pos.y() < 0) return {};
    const qint64 col = (qint64(horizontalOffset()) + pos.x()) / (colWidth() + gridLine);
    const qint64 row = (qint64(verticalOffset()) + pos.y()) / (rowHeight() + gridLine);
    if (col >= ColCount() || row >= RowCount()) return {};
    return model()->index(int(row), int(col));
}

// The selection may consist of several ranges; the result is the smallest rectangle around them
// all. With neither a selection nor a current cell it is the top left cell, so callers get at
// least one cell.
blocks::CellRect TStringGrid::selectedRect() const
{
    const QItemSelection selection =
        selectionModel() ? selectionModel()->selection() : QItemSelection();
    if (selection.isEmpty()) {
        const QModelIndex current = currentIndex();
        return current.isValid() ? blocks::CellRect{current.column(), current.row(), 1, 1}
                                 : blocks::CellRect{0, 0, 1, 1};
    }
    // The starting values lie beyond any cell, so the first range replaces all four. Columns 2 to
    // 4 and rows 1 to 3 give {2, 1, 3, 3}.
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
    // NoUpdate moves the current cell without touching the selection, which the next call then
    // replaces as a whole.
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

// False outside an edit, and also when the user has typed the cell back to its first text.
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
    // The zoom, from the main keys or the keypad; Shift is let through, which
    // a "+" or a "0" takes on some keyboards.
    if ((event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomAtCurrent(1);
            return;
        case Qt::Key_Minus:
            zoomAtCurrent(-1);
            return;
        case Qt::Key_0:
            showFitted();
            return;
        default:
            break;
        }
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

void TStringGrid::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        wheelZoom_ = 0;
        QTableView::wheelEvent(event);
        return;
    }
    event->accept();
    // A wheel that turns in small deltas zooms once it has turned a notch;
    // turning back starts the count again.
    const int delta = event->angleDelta().y();
    if ((delta > 0) != (wheelZoom_ > 0)) wheelZoom_ = 0;
    wheelZoom_ += delta;
    const int steps = wheelZoom_ / wheelNotch;
    wheelZoom_ -= steps * wheelNotch;
    if (steps != 0) zoomAt(steps, event->position().toPoint());
}

bool TStringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // A second request for the cell already being edited must not take its text again: that would
    // be the half-typed text, and Escape could no longer bring back the first one.
    if (state() == EditingState && editedCell_ == index)
        return QTableView::edit(index, trigger, event);
    // Taken before the edit starts: a typed key reaches the cell at once.
    const QPersistentModelIndex was = std::exchange(editedCell_, QPersistentModelIndex(index));
    // Both old values are kept, so that an edit the view refuses leaves the record as it was and
    // isEditingCell does not report an edit that never began.
    const QString before = std::exchange(textBeforeEdit_, index.data(Qt::EditRole).toString());
    if (QTableView::edit(index, trigger, event)) return true;
    editedCell_ = was;
    textBeforeEdit_ = before;
    return false;
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Copied before the base class runs, because a hint such as Tab's makes it open the next
    // cell's editor, and edit() then overwrites both members.
    const QPersistentModelIndex cell = editedCell_;
    const QString before = textBeforeEdit_;
    // Escape puts back the text from before the typing, still as part of
    // the edit.
    if (hint == QAbstractItemDelegate::RevertModelCache && cell.isValid())
        model()->setData(cell, before);
    // Cleared after Escape's setData, so that listeners to dataChanged still see an edit under
    // way, and before the base call, so that a next edit started there is not wiped out.
    editedCell_ = QPersistentModelIndex();
    QTableView::closeEditor(editor, hint);
    // After Escape the cell has its old text again, so there is no edit to announce.
    if (hint == QAbstractItemDelegate::RevertModelCache || !cell.isValid()) return;
    const QString after = cell.data(Qt::EditRole).toString();
    if (after != before) emit cellEdited(cell.column(), cell.row(), before, after);
}

// Replaces any earlier tint. Row number 1 is element 0, and numbers outside the grid are passed
// over.
void TStringGrid::tintRows(const std::vector<int>& numbers)
{
    tinted_.assign(std::size_t(RowCount()), false);
    for (int number : numbers)
        if (number >= 1 && number <= RowCount()) tinted_[std::size_t(number - 1)] = true;
    viewport()->update();
}

void TStringGrid::clearTint()
{
    // This runs on each keystroke's dataChanged, so without a tint it returns before asking for a
    // repaint.
    if (tinted_.empty()) return;
    tinted_.clear();
    viewport()->update();
}

QColor TStringGrid::unsavableColor() const
{
    const QColor base = palette().color(QPalette::Base);
    const QColor mark = unsavableMarkColor();
    const auto mix = [](int a, int b) { return (a + 3 * b) / 4; };
    return QColor(mix(mark.red(), base.red()), mix(mark.green(), base.green()),
                  mix(mark.blue(), base.blue()));
}

QColor TStringGrid::unsavableMarkColor()
{
    return QColor(0xc0, 0x1c, 0x28);
}

QPolygon TStringGrid::unsavableMark(const QRect& cell)
{
    const int side = std::min(10, std::min(cell.width(), cell.height()) / 3);
    if (side < 3) return {};
    const QPoint corner = cell.topLeft();
    return QPolygon({corner, corner + QPoint(side, 0), corner + QPoint(0, side)});
}

QColor TStringGrid::tintColor() const
{
    const QColor base = palette().color(QPalette::Base);
    const QColor highlight = palette().color(QPalette::Highlight);
    // Two parts highlight to three parts base: a highlight of 0 on a base of 255 gives 765 / 5 =
    // 153.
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
    if (cell.isValid()) {
        QString tip = cell.data(Qt::ToolTipRole).toString();
        // A text that reads as markup is still shown as it stands.
        if (Qt::mightBeRichText(tip))
            tip = QStringLiteral("<p style='white-space:pre'>%1</p>")
                      .arg(tip.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(cell));
    } else
        QToolTip::hideText();
    return true;
}

void TStringGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu asked for from the keyboard has no mouse position, so it gets the same (-1, -1) that
    // Shift+F10 sends from keyPressEvent.
    emit contextPopup(event->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1)
                                                                     : event->pos());
}

void TStringGrid::paintEvent(QPaintEvent* event)
{
    // While a block of cells changes the cells' texts are not to be read.
    if (!gridModel_)
        QTableView::paintEvent(event);
    else if (colWidth() < legibleCell || rowHeight() < legibleCell || gridModel_->busy())
        paintTinyCells();
    else if (isZoomed())
        paintZoomedCells();
    else
        QTableView::paintEvent(event);
}

TStringGrid::Shown TStringGrid::shown() const
{
    Shown view{};
    view.colStep = colWidth() + gridLine;
    view.rowStep = rowHeight() + gridLine;
    const int left = horizontalOffset();
    const int top = verticalOffset();
    view.firstCol = left / view.colStep;
    view.firstRow = top / view.rowStep;
    view.x0 = view.firstCol * view.colStep - left;
    view.y0 = view.firstRow * view.rowStep - top;
    const QRect area = viewport()->rect();
    view.right = int(std::min<qint64>(area.width(), qint64(ColCount()) * view.colStep - left));
    view.bottom = int(std::min<qint64>(area.height(), qint64(RowCount()) * view.rowStep - top));
    view.lastCol =
        std::min(ColCount() - 1, view.firstCol + (area.width() - 1 - view.x0) / view.colStep);
    view.lastRow =
        std::min(RowCount() - 1, view.firstRow + (area.height() - 1 - view.y0) / view.rowStep);
    return view;
}

// Draws only what the viewport shows, from the scroll offset on: the cost
// follows the viewport's size, not the matrix's.
void TStringGrid::paintTinyCells()
{
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.fillRect(area, palette().base());
    const Shown view = shown();
    const int left = horizontalOffset();
    const int top = verticalOffset();
    painter.setPen(palette().color(QPalette::Mid));
    for (int x = view.x0 + view.colStep - 1; x < view.right; x += view.colStep)
        painter.drawLine(x, 0, x, view.bottom - 1);
    for (int y = view.y0 + view.rowStep - 1; y < view.bottom; y += view.rowStep)
        painter.drawLine(0, y, view.right - 1, y);
    // A tinted row covers the lines across it, so that it shows even where
    // its cells are one pixel high.
    if (!tinted_.empty()) {
        const QColor tint = tintColor();
        for (int row = view.firstRow, y = view.y0; y < view.bottom; ++row, y += view.rowStep)
            if (rowTinted(row)) painter.fillRect(0, y, view.right, view.rowStep - gridLine, tint);
    }
    paintTinyUnsavable(painter, view);
    if (selectionModel() && selectionModel()->hasSelection()) {
        const blocks::CellRect block = selectedRect();
        const QRect selected(QPoint(int(qint64(block.col) * view.colStep - left),
                                    int(qint64(block.row) * view.rowStep - top)),
                             QPoint(int(qint64(block.col + block.cols) * view.colStep - left) - 1,
                                    int(qint64(block.row + block.rows) * view.rowStep - top) - 1));
        QColor shade = palette().color(QPalette::Highlight);
        shade.setAlpha(128);
        painter.fillRect(selected.intersected(area), shade);
    }
    const QModelIndex current = currentIndex();
    if (current.isValid())
        painter.fillRect(visualRect(current), palette().color(QPalette::Highlight));
}

// Cells too small for the mark are of its colour, found among the texts or
// among the cells shown, whichever are fewer.
void TStringGrid::paintTinyUnsavable(QPainter& painter, const Shown& view)
{
    if (!gridModel_ || gridModel_->busy()) return;
    const symmatrix::StringGrid& cells = gridModel_->cells();
    if (cells.textCount() == 0) return;
    const QColor mark = unsavableMarkColor();
    const auto paint = [&](int col, int row) {
        painter.fillRect(view.x0 + (col - view.firstCol) * view.colStep,
                         view.y0 + (row - view.firstRow) * view.rowStep, colWidth(), rowHeight(),
                         mark);
    };
    const qint64 shownCells =
        qint64(view.lastCol - view.firstCol + 1) * qint64(view.lastRow - view.firstRow + 1);
    if (qint64(cells.textCount()) < shownCells) {
        cells.forEachText([&](int col, int row, std::string_view text) {
            if (col >= view.firstCol && col <= view.lastCol && row >= view.firstRow &&
                row <= view.lastRow && symmatrix::unwritableReason(text))
                paint(col, row);
        });
        return;
    }
    for (int row = view.firstRow; row <= view.lastRow; ++row)
        for (int col = view.firstCol; col <= view.lastCol; ++col)
            if (gridModel_->unsavableReason(col, row)) paint(col, row);
}

// The zoomed view draws its cells itself, as the fitted view's cells look:
// the item view's way, a style's cell at a time, would take a good part of a
// second for the thousands a zoom can show.
void TStringGrid::paintZoomedCells()
{
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    const QPalette& colors = palette();
    painter.fillRect(area, colors.base());
    const Shown view = shown();
    const int w = colWidth();
    const int h = rowHeight();
    if (!tinted_.empty()) {
        const QColor tint = tintColor();
        for (int row = view.firstRow, y = view.y0; row <= view.lastRow; ++row, y += view.rowStep)
            if (rowTinted(row)) painter.fillRect(0, y, view.right, h, tint);
    }
    QColor shade = colors.color(QPalette::Highlight);
    shade.setAlpha(128);
    const bool anySelected = selectionModel() && selectionModel()->hasSelection();
    const blocks::CellRect block = anySelected ? selectedRect() : blocks::CellRect{0, 0, 0, 0};
    const auto selected = [&](int col, int row) {
        return col >= block.col && col < block.col + block.cols && row >= block.row &&
               row < block.row + block.rows;
    };
    if (anySelected) {
        const int left = horizontalOffset();
        const int top = verticalOffset();
        const QRect rect(QPoint(int(qint64(block.col) * view.colStep - left),
                                int(qint64(block.row) * view.rowStep - top)),
                         QPoint(int(qint64(block.col + block.cols) * view.colStep - left) - 1,
                                int(qint64(block.row + block.rows) * view.rowStep - top) - 1));
        painter.fillRect(rect.intersected(area), shade);
    }

    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    zoomedTexts_->use(font(), QSize(w, h), margin);
    const QColor text = colors.color(QPalette::Text);
    QColor bar = text;
    bar.setAlpha(96);
    const int barHeight = std::max(1, h / 5);
    const int charWidth = std::max(1, QFontInfo(font()).pixelSize() / 2);
    const QColor unsavable = unsavableColor();
    const QColor mark = unsavableMarkColor();
    const symmatrix::StringGrid& cells = gridModel_->cells();
    painter.setPen(text);
    int fontShown = -1;
    char digits[symmatrix::maxIntTextLength];
    for (int row = view.firstRow, y = view.y0; row <= view.lastRow; ++row, y += view.rowStep) {
        for (int col = view.firstCol, x = view.x0; col <= view.lastCol; ++col, x += view.colStep) {
            const symmatrix::StringGrid::Cell cell = cells.at(col, row);
            QString value;
            const char* reason = nullptr;
            switch (cell.kind) {
            case symmatrix::StringGrid::Kind::Empty:
                continue;
            case symmatrix::StringGrid::Kind::Number:
                value = QString::fromLatin1(digits,
                                            qsizetype(symmatrix::formatInt(cell.number, digits)));
                break;
            case symmatrix::StringGrid::Kind::Text:
                value = QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size()));
                reason = symmatrix::unwritableReason(cell.text);
                break;
            }
            const QRect rect(x, y, w, h);
            if (reason) {
                painter.fillRect(rect, unsavable);
                if (selected(col, row)) painter.fillRect(rect, shade);
            }
            const ZoomedTexts::Drawn& drawn = zoomedTexts_->of(value);
            if (drawn.font < 0) {
                const int length = std::min(w - 2, int(value.size()) * charWidth);
                painter.fillRect(x + (w - length) / 2, y + (h - barHeight) / 2, length, barHeight,
                                 bar);
            } else {
                if (drawn.font != fontShown)
                    painter.setFont(zoomedTexts_->font(fontShown = drawn.font));
                const QSizeF size = drawn.text.size();
                painter.drawStaticText(
                    QPointF(x + (w - size.width()) / 2, y + (h - size.height()) / 2), drawn.text);
            }
            if (reason) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(mark);
                painter.drawPolygon(unsavableMark(rect));
                painter.setPen(text);
            }
        }
    }

    // The grid lines in the item view's colour.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    painter.setPen(
        QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this))));
    for (int x = view.x0 + view.colStep - 1; x < view.right; x += view.colStep)
        painter.drawLine(x, 0, x, view.bottom - 1);
    for (int y = view.y0 + view.rowStep - 1; y < view.bottom; y += view.rowStep)
        painter.drawLine(0, y, view.right - 1, y);

    // The current cell framed, as a spreadsheet shows it.
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const QRect cell = visualRect(current);
        if (cell.intersects(area)) {
            painter.setPen(QPen(colors.color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(cell).adjusted(1, 1, -1, -1));
        }
    }
}
