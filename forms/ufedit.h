#pragma once
// The matrix editor: a second window whose grid SGEdit holds a copy of the
// main matrix while it is open. Closing it copies the grid back, empty cells
// as "0"; there is no way to leave it without copying back.

#include "forms/grid_fitting.h"
#include "forms/tstringgrid.h"

#include <QWidget>

#include <memory>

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
    // being typed into a cell included.
    bool hasEdits() const { return edits_; }

    void FormResize(QObject* Sender) override;
    void FormClose(QObject* Sender);
    void SGEditContextPopup(QObject* Sender, const QPoint& MousePos);
    void MChangeClick(QObject* Sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The copy being edited; made before the grid that shows it and destroyed
    // after it.
    GridModel edited_{GridModel::Access::Editable};
    std::unique_ptr<Ui::TFormEdit> ui;
    QMenu* popup_ = nullptr;
    bool edits_ = false;
};

extern TFormEdit* FormEdit;
