// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The main window FormMain: the menu, the current file, and the matrix, held
// in the model that SGMain shows. Its commands call the core's routines
// (LoadMatrix and SaveMatrix through LongWork, ClearMatrix, the search) and
// open the other two windows, FormEdit (ufedit.h) and FNewMatr (ufnew.h).
// How the rooms meet is drawn in docs/architecture.md.

#include "forms/grid_fitting.h"
#include "forms/matrix_document.h"
#include "forms/tstringgrid.h"

#include "threads/progress.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QMenu;
class QMimeData;

namespace Ui {
class TFormMain;
}

class TFormMain : public QMainWindow, public GridWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    TStringGrid* SGMain() const;
    // The grid's popup: "Копировать" and "Выделить всё".
    QMenu* PMmatrix() const { return popup_; }
    QFileDialog* OpenDialog() const { return openDialog_; }
    QFileDialog* SaveDialog() const { return saveDialog_; }
    // The current file: last confirmed open, or last successful "save as".
    QString FileName() const { return document_.fileName(); }
    // The matrix, its file and whether it changed.
    const MatrixDocument& document() const { return document_; }

    void FormCreate(QObject* Sender);
    void FormResize(QObject* Sender) override;
    void MNewClick(QObject* Sender);
    void MOpenClick(QObject* Sender);
    // What "Открыть" does once the dialog has given name.
    void openChosen(const QString& name);
    void MSaveClick(QObject* Sender);
    void MSaveAsClick(QObject* Sender);
    void MProcBeginClick(QObject* Sender);
    void MEditClick(QObject* Sender);
    void MClearClick(QObject* Sender);
    void MAboutClick(QObject* Sender);
    // Opens the grid's popup: at MousePos, in the grid's client coordinates,
    // or at the current cell when asked for from the keyboard (-1, -1), its
    // first command highlighted.
    void SGMainContextPopup(QObject* Sender, const QPoint& MousePos);

    // Whether the matrix differs from what was last loaded or saved (at
    // start, the empty 3 by 3), the edits of an open editor included.
    bool hasUnsavedChanges() const;
    // Takes the editor's matrix, empty cells as "0"; anyEdit tells whether the
    // user changed anything there since it copied the matrix at revision
    // copiedFrom. An editor without an edit, on a copy of the matrix as it
    // is, is no change: only its empty cells become "0", and without them the
    // matrix and its tint are left alone. The cells are taken from edited
    // only once nothing can fail: should the fill throw, edited and the
    // matrix are as they were.
    void takeFromEditor(symmatrix::StringGrid& edited, bool anyEdit, std::uint64_t copiedFrom);
    // Whether the open editor holds edits not yet in the matrix.
    bool editorHoldsEdits() const;
    // The matrix given back from the record of an interrupted program, as
    // changed, with its file name.
    void takeRecovered(symmatrix::StringGrid&& matrix, const QString& fileName);
    // The question before unsaved changes are lost: at the end of the
    // program, or before "Открыть" or "Создать" replaces the matrix.
    QString saveQuestion(bool beforeExit) const;
    // Asks the question when there are unsaved changes, and saves when told
    // to; true when the program may end. Without interaction allowed (a
    // logout that can't wait), it only says whether anything would be lost.
    bool mayEnd(bool interactionAllowed = true);
    // Before "Открыть" and "Создать" put another matrix in its place: asks
    // the close's question while the matrix holds changes that are in no
    // file; true when the command may go on. The editor's edits are its own
    // and stay with it, so they are not asked about here.
    bool mayReplaceMatrix();
    // mayEnd for a logout; once it lets the program end, the close that
    // follows asks nothing, unless the matrix changes meanwhile.
    bool mayEndSession(bool interactionAllowed);

    // The file a drop of data would open: one local file that is no folder,
    // while no long work runs; else nothing, and the drop is refused.
    static std::optional<QString> droppedFile(const QMimeData* data);

    // The text of the About box.
    static QString aboutText();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // While a load or save runs, closing stops it and ends the program once
    // it has stopped.
    void closeEvent(QCloseEvent* event) override;
    // A file dropped on the window opens as a confirmed "Открыть" with its
    // name would.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createFileDialogs();
    void connectActions();
    void createPopup();
    void sizeToGrid();
    void setFileName(const QString& name);
    // LongWork::run, and the close asked for meanwhile.
    bool runLong(const QString& label, const std::function<void(symmatrix::Progress&)>& work);
    // Saves the matrix to name; false when cancelled, or refused for a cell
    // that can't be saved, which is reported and then made current.
    bool save(const QString& name);
    // The cell made current in the main grid, and in the editor when it is
    // open, which comes to the front.
    void showUnsavableCell(int col, int row);
    // "Сохранить" and "Сохранить как..."; false when they did not save.
    bool saveCurrent();
    bool saveAs();
    // Before a save: asks whether the editor's edits go into the matrix
    // first, and takes them when told to; false when the save is called off.
    bool offerEditorsEdits();
    // The question about unsaved changes and its answer: "Сохранить" saves
    // as "Сохранить" does; before the end it first closes the editor, which
    // copies its edits back. True when the changes were saved or let go.
    bool saveOrLetGo(bool beforeExit);
    void watchSession();
    // What the editor's cells are at, for the logout's leave to end.
    static std::uint64_t editorRevision();

    // The matrix; made before the grid that shows it and destroyed after it.
    MatrixDocument document_;
    std::unique_ptr<Ui::TFormMain> ui;
    QMenu* popup_ = nullptr;
    QFileDialog* openDialog_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    bool closeAfterWork_ = false;
};

extern TFormMain* FormMain;
