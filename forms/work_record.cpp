// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/work_record.h"

#include "forms/tstringgrid.h"
#include "forms/ufedit.h"
#include "forms/ufmain.h"
#include "shell/dialogs.h"

#include <QFile>
#include <QTimer>

using symmatrix::StringGrid;
using symmatrix::recovery::FileIdentity;
using symmatrix::recovery::Grid;

// Keeps a Recorder told of the main matrix and the editor's copy, and tells the user when
// recording fails. Cell edits come in through watch; loads, saves and other commands come through
// static functions that reach the record by active_ and return at once when it is null. Most of
// them end in describeSoon, which gathers a burst of changes into one describeNow, and that sends
// the file name and unsaved flags and looks for a failure.
WorkRecord* WorkRecord::active_ = nullptr;

namespace {

const StringGrid& mainCells()
{
    return FormMain->SGMain()->gridModel()->cells();
}

const StringGrid& editorCells()
{
    return FormEdit->SGEdit()->gridModel()->cells();
}

bool editorOpen()
{
    return FormEdit && FormEdit->isVisible();
}

} // namespace

namespace {

// The record's failure is told on the windows' thread, as soon as it comes.
symmatrix::recovery::RecordOptions tellingFailures(symmatrix::recovery::RecordOptions options,
                                                   WorkRecord* record)
{
    // Only queued, so whoever calls failed never runs the message itself, and Qt drops a call
    // still waiting when the record is destroyed.
    options.failed = [record] {
        QMetaObject::invokeMethod(record, &WorkRecord::tellFailure, Qt::QueuedConnection);
    };
    return options;
}

} // namespace

WorkRecord::WorkRecord(const std::string& folder, symmatrix::recovery::RecordOptions options)
    : recorder_(folder, tellingFailures(options, this))
{
    // The present cells are the base for later cellsChanged calls, so they go in before the
    // watching starts. Until active_ is set, the handlers do nothing.
    recorder_.fromCopy(Grid::Main, mainCells());
    watch(*FormMain->SGMain()->gridModel(), Grid::Main);
    watch(*FormEdit->SGEdit()->gridModel(), Grid::Editor);
    active_ = this;
}

WorkRecord::~WorkRecord()
{
    // recorder_ is destroyed before QObject cuts the connections, so the null active_ keeps a late
    // dataChanged from reaching it.
    active_ = nullptr;
}

void WorkRecord::watch(GridModel& model, Grid grid)
{
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this, &model, grid](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (active_ != this) return; // ended
                // Both corners are inclusive, hence the + 1: columns 2 to 4 give a first column of
                // 2 and a width of 3.
                recorder_.cellsChanged(grid, model.cells(), topLeft.column(), topLeft.row(),
                                       bottomRight.column() - topLeft.column() + 1,
                                       bottomRight.row() - topLeft.row() + 1);
                describeSoon();
            });
}

void WorkRecord::describeSoon()
{
    if (std::exchange(describing_, true)) return;
    QTimer::singleShot(0, this, [this] { describeNow(); });
}

void WorkRecord::describeNow()
{
    // Cleared first, so that a change from here on queues a description of its own.
    describing_ = false;
    if (active_ != this) return;
    recorder_.describe(QFile::encodeName(FormMain->FileName()).toStdString(),
                       FormMain->document().isModified(), FormMain->editorHoldsEdits());
    tellFailure();
}

void WorkRecord::tellFailure()
{
    if (active_ != this) return;
    const std::optional<symmatrix::recovery::RecordFailure> failure = recorder_.failure();
    // A record that works again resets the flag, so a later failure is told anew. The flag is set
    // before the message opens, which keeps a second call made meanwhile silent.
    if (!failure)
        failureTold_ = false;
    else if (!std::exchange(failureTold_, true))
        dialogs::showMessage(failureText(*failure));
}

QString WorkRecord::failureText(const symmatrix::recovery::RecordFailure& failure)
{
    const QString reason = QString::fromStdString(failure.reason);
    if (!failure.earlierKept)
        return QStringLiteral("Несохранённую матрицу не удаётся записать для восстановления после "
                              "сбоя (%1). Сохраните её в файл.")
            .arg(reason);
    return QStringLiteral("Несохранённая матрица больше не записывается для восстановления после "
                          "сбоя (%1): после сбоя вернётся лишь её более раннее состояние. "
                          "Сохраните её в файл.")
        .arg(reason);
}

// To be called once the matrix holds what was read, as mainCells() is recorded as the file's
// content. If the file is gone by now, after is empty and the cells are kept through
// fromChangedFile, under the identity in before.
void WorkRecord::loaded(const QString& path, const std::optional<FileIdentity>& before)
{
    if (!active_) return;
    auto& r = active_->recorder_;
    const std::string local = QFile::encodeName(path).toStdString();
    const std::optional<FileIdentity> after = FileIdentity::of(local);
    r.remove();
    // A file that changed while it was read is no base: what was read is kept
    // whole, and told at a recovery as read from a file that changed since.
    if (before && after && *before == *after)
        r.fromFile(local, *after, mainCells());
    else if (before)
        r.fromChangedFile(local, *before, mainCells());
    else
        r.fromCopy(Grid::Main, mainCells());
    // The editor's copy stays as it was, and is kept as it is.
    if (editorOpen()) r.fromCopy(Grid::Editor, editorCells());
    active_->describeSoon();
}

// To be called after the file is written, since its identity is taken here and paired with the
// present cells.
void WorkRecord::saved(const QString& path)
{
    if (!active_) return;
    auto& r = active_->recorder_;
    const std::string local = QFile::encodeName(path).toStdString();
    r.remove();
    if (const std::optional<FileIdentity> written = FileIdentity::of(local))
        r.fromFile(local, *written, mainCells());
    else
        r.fromCopy(Grid::Main, mainCells()); // a save into a pipe or a device
    if (editorOpen()) r.fromCopy(Grid::Editor, editorCells());
    active_->describeSoon();
}

void WorkRecord::cleared()
{
    if (!active_) return;
    active_->recorder_.cleared(Grid::Main);
    active_->describeSoon();
}

void WorkRecord::resized(const TStringGrid* grid, int cols, int rows)
{
    if (!active_) return;
    active_->recorder_.resized(grid == FormMain->SGMain() ? Grid::Main : Grid::Editor, cols, rows);
    active_->describeSoon();
}

void WorkRecord::editorOpened()
{
    if (!active_) return;
    active_->recorder_.editorOpened();
    active_->describeSoon();
}

// whole is handled first, because the zeros go into the matrix as it stands after taking the
// editor's cells. With both false only the description is renewed.
void WorkRecord::editorTaken(bool whole, bool zeroed)
{
    if (!active_) return;
    auto& r = active_->recorder_;
    if (whole) r.editorTaken();
    if (zeroed) r.emptiesZeroed(Grid::Main);
    active_->describeSoon();
}

void WorkRecord::editorClosed()
{
    if (!active_) return;
    active_->recorder_.editorClosed();
    active_->describeSoon();
}

// Leaves the object alive but ended: a describeNow still queued, or a later dataChanged, finds
// active_ null and returns.
void WorkRecord::endWithNothingToLose()
{
    if (!active_) return;
    active_->recorder_.remove();
    active_->recorder_.flush();
    // What the windows do as they go (the editor's close) is no work to keep.
    active_ = nullptr;
}

void WorkRecord::adopt(symmatrix::recovery::RecordOffer&& offer, bool withEditor)
{
    if (!active_) return;
    active_->recorder_.adopt(std::move(offer), withEditor);
    active_->describeSoon();
}
