// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The size dialog: asks for the order of a matrix and gives it to the grid
// its last opener named in TargetGrid, re-fitting TargetForm.

#include <QWidget>

#include <memory>

class GridWindow;
class TStringGrid;

namespace Ui {
class TFNewMatr;
}

class TFNewMatr : public QWidget {
    Q_OBJECT
public:
    explicit TFNewMatr(QWidget* parent = nullptr);
    ~TFNewMatr() override;

    // How an opener shows the dialog (raised to the front and kept above the
    // opener's window) and names the grid
    // its OK resizes and the window it then re-fits, in TargetGrid and
    // TargetForm. The last opener's names hold until the next one.
    void openFor(TStringGrid* grid, GridWindow* window);

    // Drops every typed character but the digits and backspace, by setting Key to 0.
    void EditNewSizeKeyPress(QObject* Sender, QChar& Key);
    void ButtonOKClick(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Offers the kept text selected, so that typing replaces it.
    void showEvent(QShowEvent* event) override;
    // Escape closes the dialog as its title bar's close does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void keepAbove(QWidget& opener);

    std::unique_ptr<Ui::TFNewMatr> ui;
    // Shown, and the edit box not yet focused since.
    bool offered_ = false;
};

extern TFNewMatr* FNewMatr;
// Set by the dialog's openers, through openFor: the grid to resize and the
// window to re-fit.
extern TStringGrid* TargetGrid;
extern GridWindow* TargetForm;
