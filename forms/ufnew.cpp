// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/ufnew.h"

#include "forms/work_record.h"

#include "forms/accessible_role.h"
#include "forms/grid_fitting.h"
#include "forms/tstringgrid.h"
#include "forms/window_placement.h"
#include "forms/work_record.h"
#include "shell/application.h"
#include "ui_ufnew.h"

#include "cells/int_text.h"
#include "matrix/umatr.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

using namespace symmatrix;

TFNewMatr* FNewMatr = nullptr;
TStringGrid* TargetGrid = nullptr;
GridWindow* TargetForm = nullptr;

namespace {

// Keys that edit or move rather than type: they carry control characters
// ("\t", "\x7f") or none, and the filter leaves them alone.
bool movesOrEdits(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

} // namespace

void TFNewMatr::openFor(TStringGrid* grid, GridWindow* window)
{
    keepAbove(*grid->window());
    show();
    raise();
    TargetGrid = grid;
    TargetForm = window;
}

// The window manager keeps a dialog above the window it names as its owner
// when the dialog is mapped: opened from the editor, the dialog names the
// editor, or a click on the editor would bury it there.
void TFNewMatr::keepAbove(QWidget& opener)
{
    QWindow* owner = opener.windowHandle();
    if (!owner) return;
    winId(); // its own window, to name the owner in
    QWindow* own = windowHandle();
    if (!own || own->transientParent() == owner) return;
    const bool shown = isVisible();
    if (shown) hide();
    own->setTransientParent(owner);
    if (shown) show();
}

TFNewMatr::TFNewMatr(QWidget* parent)
    : QWidget(parent, Qt::Dialog), ui(std::make_unique<Ui::TFNewMatr>())
{
    giveAccessibleRole<TFNewMatr, QAccessible::Dialog>();
    ui->setupUi(this);
    placeAsDesigned(*this, QPoint(550, 336));
    ui->LabelAsk->setBuddy(ui->EditNewSize);
    // The designed width cuts the text off in the fonts that stand in for MS
    // Sans Serif; the label grows to the right, short of the edit box.
    const int room = ui->EditNewSize->x() - ui->LabelAsk->x() - 8;
    const int wanted = ui->LabelAsk->fontMetrics().horizontalAdvance(ui->LabelAsk->text()) + 2;
    ui->LabelAsk->resize(std::clamp(wanted, ui->LabelAsk->width(), room), ui->LabelAsk->height());
    setAttribute(Qt::WA_QuitOnClose, false);
    ui->EditNewSize->installEventFilter(this);
    connect(ui->ButtonOK, &QPushButton::clicked, this,
            guarded([this] { ButtonOKClick(ui->ButtonOK); }));
}

TFNewMatr::~TFNewMatr() = default;

void TFNewMatr::EditNewSizeKeyPress(QObject*, QChar& Key)
{
    if (!(Key >= u'0' && Key <= u'9') && Key != QChar(8)) Key = QChar(0);
}

// Typed characters reach the edit box only through EditNewSizeKeyPress; keys
// that move the focus or the cursor, or delete, pass as they are, and so do
// the other control characters (Ctrl+A and the like), which type nothing.
bool TFNewMatr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->EditNewSize && event->type() == QEvent::FocusIn &&
        std::exchange(offered_, false))
        QTimer::singleShot(0, ui->EditNewSize, &QLineEdit::selectAll);
    if (watched == ui->EditNewSize && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        if (movesOrEdits(press->key())) return QWidget::eventFilter(watched, event);
        for (QChar key : press->text()) {
            if (!key.isPrint() && key != QChar(8)) continue;
            EditNewSizeKeyPress(watched, key);
            if (key.isNull()) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFNewMatr::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    keepOnScreen(*this);
    // Selected again when the box takes the focus: a focus that moves
    // meanwhile drops a selection.
    offered_ = true;
    ui->EditNewSize->selectAll();
    ui->EditNewSize->setFocus();
}

void TFNewMatr::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFNewMatr::ButtonOKClick(QObject*)
{
    const std::string text = ui->EditNewSize->text().toStdString();
    const int rows = strToInt(text);
    checkOrder(rows);
    const int cols = strToInt(text);
    // Both counts in one step, so a matrix that can't grow stays square.
    TargetGrid->change([&](StringGrid& grid) { grid.setSize(cols, rows); });
    WorkRecord::resized(TargetGrid, cols, rows);
    TargetForm->FormResize(dynamic_cast<QObject*>(TargetForm));
    hide();
}
