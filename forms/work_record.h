// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The recovery record of unsaved work as the windows keep it: every change of
// the main matrix or of the editor's copy is told to the record's Recorder
// (recovery/recovery_record.h), which writes it on a thread of its own. The
// cells a change touched come from the models' dataChanged; a load, a save,
// a clear, a new order and the editor's open and close are told by the
// windows' commands. Only the program keeps one; without it (the windows'
// tests) every call here does nothing.

#include "recovery/recovery_record.h"

#include <QObject>
#include <QString>

#include <optional>

class GridModel;
class TStringGrid;

class WorkRecord : public QObject {
    Q_OBJECT
public:
    // The record is kept in folder from now until this goes; the windows
    // must exist.
    explicit WorkRecord(const std::string& folder, symmatrix::recovery::RecordOptions options = {});
    ~WorkRecord() override;

    // The program's record, or nullptr where none is kept.
    static WorkRecord* active() { return active_; }
    symmatrix::recovery::Recorder& recorder() { return recorder_; }

    // What the windows' commands tell; each does nothing without a record.
    // A load of path, whose identity was before as the read began.
    static void loaded(const QString& path,
                       const std::optional<symmatrix::recovery::FileIdentity>& before);
    static void saved(const QString& path);
    static void cleared();
    static void resized(const TStringGrid* grid, int cols, int rows);
    static void editorOpened();
    // The matrix took the editor's cells (whole: they replaced it; else they
    // equalled it, and only zeros went into its empty cells, if zeroed).
    static void editorTaken(bool whole, bool zeroed);
    // The editor closed, and its copy went.
    static void editorClosed();
    // The program ends with nothing to lose: the record goes.
    static void endWithNothingToLose();
    // The matrix and the editor were given back from an earlier program's
    // record, which goes on as this one's.
    static void adopt(symmatrix::recovery::RecordOffer&& offer, bool withEditor);

    // Says once that the record can't be written, if so.
    void tellFailure();
    // The message that says so.
    static QString failureText(const symmatrix::recovery::RecordFailure& failure);

private:
    void watch(GridModel& model, symmatrix::recovery::Grid grid);
    // Tells the record the file name and what is unsaved, once the change's
    // handlers have run.
    void describeSoon();
    void describeNow();

    static WorkRecord* active_;
    symmatrix::recovery::Recorder recorder_;
    bool describing_ = false;
    bool failureTold_ = false;
};
