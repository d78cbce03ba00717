// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/ufedit.h"

#include "forms/accessible_role.h"
#include "forms/block_clipboard.h"
#include "forms/cell_commands.h"
#include "forms/tstringgrid.h"
#include "forms/ufmain.h"
#include "forms/ufnew.h"
#include "forms/window_placement.h"
#include "forms/work_record.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/long_work.h"
#include "ui_ufedit.h"

#include "cells/memory_room.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>

#include <stdexcept>
#include <utility>

using symmatrix::StringGrid;

// Set and cleared by ProgramWindows: null until the editor is created and again once it is
// destroyed.
TFormEdit* FormEdit = nullptr;

TFormEdit::TFormEdit(QWidget* parent)
    // A dialog to the window manager, so that it stays above the main window,
    // yet with the buttons of a window.
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFormEdit>())
{
    giveAccessibleRole<TFormEdit, QAccessible::Window>();
    ui->setupUi(this);
    placeAsDesigned(*this, QPoint(474, 180));
    ui->SGEdit->setModel(&edited_);
    setAttribute(Qt::WA_QuitOnClose, false); // closing the main window ends the program
    createPopup();
    connectKeys();
    connect(ui->SGEdit, &TStringGrid::contextPopup, this, [this](const QPoint& pos) {
        Application::dispatch([&] { SGEditContextPopup(ui->SGEdit, pos); });
    });
}

TFormEdit::~TFormEdit()
{
    delete ui->SGEdit; // before the model it shows
}

TStringGrid* TFormEdit::SGEdit() const
{
    return ui->SGEdit;
}

void TFormEdit::createPopup()
{
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PMmain"));
    popup_->addAction(ui->MChange);
    popup_->addSeparator();
    popup_->addActions(
        {ui->MUndo, ui->MRedo, ui->MCut, ui->MCopy, ui->MPaste, ui->MDelete, ui->MSelectAll});
    connect(popup_, &QMenu::aboutToShow, this, &TFormEdit::greyIdleCommands);
    connect(ui->MChange, &QAction::triggered, this, guarded([this] { MChangeClick(ui->MChange); }));
    connect(ui->MUndo, &QAction::triggered, this, guarded([this] { history_.undo(); }));
    connect(ui->MRedo, &QAction::triggered, this, guarded([this] { history_.redo(); }));
    connect(ui->MCut, &QAction::triggered, this, guarded([this] { cutSelected(); }));
    connect(ui->MCopy, &QAction::triggered, this, guarded([this] { ui->SGEdit->copySelection(); }));
    connect(ui->MPaste, &QAction::triggered, this, guarded([this] { pasteBlock(); }));
    connect(ui->MDelete, &QAction::triggered, this, guarded([this] { clearSelected(); }));
    connect(ui->MSelectAll, &QAction::triggered, ui->SGEdit, &QAbstractItemView::selectAll);
}

void TFormEdit::greyIdleCommands()
{
    const blocks::CellRect selected = ui->SGEdit->selectedRect();
    ui->MUndo->setEnabled(history_.canUndo());
    ui->MRedo->setEnabled(history_.canRedo());
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ui->MPaste->setEnabled(offered && offered->hasText());
    ui->MDelete->setEnabled(blocks::mayHoldText(edited_.cells(), selected));
    ui->MSelectAll->setEnabled(!ui->SGEdit->allSelected());
}

void TFormEdit::connectKeys()
{
    // A new order leaves no step the history could take back, and no way
    // back to the cells the matrix has (a new copy makes the history clean
    // again, in showCopyOf).
    connect(&edited_, &QAbstractItemModel::modelReset, this, [this] {
        history_.clear();
        history_.resetClean();
    });
    // A cell set other than by typing is a change no step takes back either.
    connect(&edited_, &GridModel::cellSet, this, [this] {
        if (!ui->SGEdit->isEditingCell()) history_.resetClean();
    });
    TStringGrid* grid = ui->SGEdit;
    connect(grid, &TStringGrid::cellEdited, this,
            [this](int col, int row, const QString& before, const QString& after) {
                Application::dispatch([&] {
                    StringGrid was(1, 1);
                    was.setText(0, 0, before.toStdString());
                    StringGrid now(1, 1);
                    now.setText(0, 0, after.toStdString());
                    history_.push(new CellsCommand(edited_, this, {col, row, 1, 1}, std::move(was),
                                                   std::move(now), true,
                                                   QStringLiteral("Ввод в ячейку")));
                });
            });
    // The title bar's close, from the keyboard.
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    closeKey->setObjectName(QStringLiteral("CloseKey"));
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    connect(grid, &TStringGrid::pasteAsked, this, guarded([this] { pasteBlock(); }));
    connect(grid, &TStringGrid::clearAsked, this, guarded([this] { clearSelected(); }));
    connect(grid, &TStringGrid::cutAsked, this, guarded([this] { cutSelected(); }));
    connect(grid, &TStringGrid::undoAsked, this, guarded([this] { history_.undo(); }));
    connect(grid, &TStringGrid::redoAsked, this, guarded([this] { history_.redo(); }));
}

void TFormEdit::showCopyOf(const StringGrid& matrix, std::uint64_t revision)
{
    // A whole matrix: copied on every processor, as the windows' long work is.
    ui->SGEdit->change(
        [&](StringGrid& grid) { grid = StringGrid::copyOf(matrix, symmatrix::Workers{}); });
    // Clean at the start even after a new order left the history no clean
    // state: clear() alone keeps that of an empty history.
    history_.clear();
    history_.setClean();
    copiedFrom_ = revision;
}

void TFormEdit::showRecovered(StringGrid&& copy)
{
    ui->SGEdit->change([&](StringGrid& grid) { grid = std::move(copy); });
    history_.clear();
    history_.resetClean();
    copiedFrom_ = FormMain->document().revision();
    show();
    raise();
    activateWindow();
    FormResize(this);
}

bool TFormEdit::hasEdits() const
{
    return !history_.isClean() || ui->SGEdit->typingChangesCell();
}

void TFormEdit::transferToMatrix()
{
    ui->SGEdit->commitEdit();
    // The copy first: should it fail (Out of memory), the editor keeps its
    // edits and the matrix stays as it was.
    StringGrid copy = StringGrid::copyOf(edited_.cells(), symmatrix::Workers{});
    FormMain->takeFromEditor(copy, true, copiedFrom_.value_or(0));
    history_.setClean();
    copiedFrom_ = FormMain->document().revision();
    FormMain->FormResize(FormMain);
}

void TFormEdit::releaseCopy()
{
    ui->SGEdit->change([](StringGrid& grid) { grid = StringGrid(); });
    history_.clear();
    history_.setClean();
    copiedFrom_.reset();
    symmatrix::giveBackFreedMemory();
}

bool TFormEdit::pushCells(blocks::CellRect rect, std::optional<StringGrid> after,
                          const QString& text)
{
    if (rect.cellCount() <= blocks::quickCells) {
        StringGrid before = blocks::takeBlock(edited_.cells(), rect);
        history_.push(new CellsCommand(edited_, this, rect, std::move(before), std::move(after),
                                       false, text));
        return true;
    }
    // A large block: its old texts taken and the new ones put as one piece
    // of long work, which "Отмена" stops with the cells as they were.
    std::optional<StringGrid> before;
    // Set once the cells have changed, even should a stop come too late.
    bool changed = false;
    edited_.changeCells(rect, [&](StringGrid& cells) {
        LongWork::run(this, QStringLiteral("Изменение ячеек…"), [&](symmatrix::Progress& progress) {
            before = blocks::takeBlock(cells, rect, &progress);
            blocks::changeBlock(cells, rect, after ? &*after : nullptr, *before, progress);
            changed = true;
        });
    });
    if (!changed) return false;
    history_.push(
        new CellsCommand(edited_, this, rect, std::move(*before), std::move(after), true, text));
    return true;
}

void TFormEdit::pasteBlock()
{
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    const std::string text = offered ? offered->text().toStdString() : std::string();
    if (text.size() > blocks::maxTextBytes)
        throw std::runtime_error(blocks::tooLargePasteMessage(text.size()));
    // Text with a tab splits at tabs whatever its source, so only text
    // without one has the other formats looked at.
    const blocks::PasteSource source = text.find('\t') == std::string::npos
                                           ? blocks::pasteSource(offered)
                                           : blocks::PasteSource::Text;
    std::optional<StringGrid> block;
    // About a million cells' text, or more.
    constexpr std::size_t quickBytes = std::size_t(8) << 20;
    if (text.size() <= quickBytes)
        block = blocks::splitBlockText(text, source);
    else if (!LongWork::run(
                 this, QStringLiteral("Разбор вставляемого текста…"),
                 [&](symmatrix::Progress& p) { block = blocks::splitBlockText(text, source, &p); }))
        return;
    if (!block) return;
    const blocks::CellRect at = ui->SGEdit->selectedRect();
    const int cols = block->colCount();
    const int rows = block->rowCount();
    const blocks::CellRect rect =
        blocks::clipped(at.col, at.row, cols, rows, edited_.columnCount(), edited_.rowCount());
    if (!pushCells(rect, std::move(block), QStringLiteral("Вставка"))) return;
    ui->SGEdit->selectRect(rect);
    if (rect.cols < cols || rect.rows < rows)
        dialogs::showMessage(QString::fromStdString(blocks::clippedPasteMessage(rect, cols, rows)));
}

void TFormEdit::clearSelected()
{
    const blocks::CellRect rect = ui->SGEdit->selectedRect();
    // Emptying empty cells would be a step, and an edit, that changed nothing.
    if (!blocks::mayHoldText(edited_.cells(), rect)) return;
    pushCells(rect, std::nullopt, QStringLiteral("Удаление"));
}

void TFormEdit::cutSelected()
{
    if (!ui->SGEdit->copySelection()) return;
    const blocks::CellRect rect = ui->SGEdit->selectedRect();
    if (!blocks::mayHoldText(edited_.cells(), rect)) return; // copied; nothing to empty
    pushCells(rect, std::nullopt, QStringLiteral("Вырезание"));
}

void TFormEdit::FormResize(QObject*)
{
    fitGrid(*ui->SGEdit);
}

void TFormEdit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    keepOnScreen(*this);
}

void TFormEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Application::dispatch([this] { FormResize(this); });
}

void TFormEdit::FormClose(QObject*)
{
    ui->SGEdit->commitEdit();
    const bool anyEdit = hasEdits();
    // The cells themselves go to the matrix: the editor lets its copy go as
    // it closes anyway.
    StringGrid cells;
    ui->SGEdit->change([&](StringGrid& grid) { cells = std::exchange(grid, StringGrid()); });
    try {
        FormMain->takeFromEditor(cells, anyEdit, copiedFrom_.value_or(0));
    } catch (...) {
        // Should the matrix not take the cells, the editor stays open with
        // them, and the matrix as it was.
        ui->SGEdit->change([&](StringGrid& grid) { grid = std::move(cells); });
        throw;
    }
    releaseCopy();
    WorkRecord::editorClosed();
    FormMain->FormResize(FormMain);
}

void TFormEdit::closeEvent(QCloseEvent* event)
{
    // The copy back would change the matrix under a load or save.
    if (LongWork::running()) {
        event->ignore();
        return;
    }
    // If the copy back fails, the editor stays open with the user's edits.
    bool copied = false;
    // The flag is set after FormClose returns, so an exception on the way leaves it false.
    Application::dispatch([&] {
        FormClose(this);
        copied = true;
    });
    if (copied)
        event->accept();
    else
        event->ignore();
}

void TFormEdit::SGEditContextPopup(QObject*, const QPoint& MousePos)
{
    // Its commands act on the cells, the one being typed into included.
    ui->SGEdit->commitEdit();
    popup_->popup(QPoint(x() + MousePos.x(), y() + MousePos.y() + 15));
    // Asked for from the keyboard: Enter chooses the first command at once.
    if (MousePos == QPoint(-1, -1)) popup_->setActiveAction(popup_->actions().constFirst());
}

void TFormEdit::MChangeClick(QObject*)
{
    // This window goes along with its grid, so the size dialog can run FormResize on it.
    FNewMatr->openFor(ui->SGEdit, this);
}
