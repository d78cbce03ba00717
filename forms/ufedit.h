// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The matrix editor: a second window whose grid SGEdit holds a copy of the
// main matrix while it is open. Closing it copies the grid back, empty cells
// as "0"; there is no way to leave it without copying back.

#include "forms/grid_fitting.h"
#include "forms/tstringgrid.h"

#include <QUndoStack>
#include <QWidget>

#include <memory>
#include <optional>

class QMenu;

namespace Ui {
class TFormEdit;
}

class TFormEdit : public QWidget, public GridWindow {
    Q_OBJECT
public:
    explicit TFormEdit(QWidget* parent = nullptr);
    ~TFormEdit() override;

    TStringGrid* SGEdit() const;
    QMenu* PMmain() const { return popup_; }

    // Replaces the grid's cells with a copy of matrix, as the editor opens:
    // no edits yet.
    void showCopyOf(const symmatrix::StringGrid& matrix);
    // Whether the user changed the cells since the editor opened, what is
    // being typed into a cell included; a history undone to its start is no
    // change, a new order always one.
    bool hasEdits() const;
    // The steps Ctrl+Z undoes: empty when the editor opens, dropped by a new
    // order.
    QUndoStack* history() { return &history_; }

    // The editor's keys for blocks: Ctrl+V pastes the clipboard's text with
    // its top-left corner at the selection's, Delete empties the selected
    // cells, Ctrl+X copies and then empties them; each is one step of the
    // history.
    void pasteBlock();
    void clearSelected();
    void cutSelected();

    void FormResize(QObject* Sender) override;
    void FormClose(QObject* Sender);
    void SGEditContextPopup(QObject* Sender, const QPoint& MousePos);
    void MChangeClick(QObject* Sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createPopup();
    // Greys the popup's commands that would do nothing now.
    void greyIdleCommands();
    void connectKeys();
    // Pushes a step that sets rect to after (or empties it), and makes it;
    // false when stopped while the old texts were taken, with nothing changed.
    bool pushCells(blocks::CellRect rect, std::optional<symmatrix::StringGrid> after,
                   const QString& text);
    // Runs a history step, which changes cells the history knows of.
    template <class F> void stepHistory(F&& f);

    // The copy being edited; made before the grid that shows it and destroyed
    // after it.
    GridModel edited_{GridModel::Access::Editable};
    std::unique_ptr<Ui::TFormEdit> ui;
    QMenu* popup_ = nullptr;
    QUndoStack history_;
    // The order changed since the editor opened.
    bool orderChanged_ = false;
    // A cell changed other than by a step of the history or by typing.
    bool untrackedEdit_ = false;
    bool stepping_ = false;
};

extern TFormEdit* FormEdit;
