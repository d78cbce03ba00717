#include "forms/ufedit.h"

#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "forms/ufmain.h"
#include "forms/ufnew.h"
#include "shell/application.h"
#include "shell/long_work.h"
#include "ui_ufedit.h"

#include <QCloseEvent>
#include <QMenu>

using symmatrix::StringGrid;

TFormEdit* FormEdit = nullptr;

TFormEdit::TFormEdit(QWidget* parent)
    // A dialog to the window manager, so that it stays above the main window,
    // yet with the buttons of a window.
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFormEdit>())
{
    ui->setupUi(this);
    placeAsDesigned(*this, QPoint(474, 180));
    ui->SGEdit->setModel(&edited_);
    setAttribute(Qt::WA_QuitOnClose, false); // closing the main window ends the program
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PMmain"));
    popup_->addAction(ui->MChange);
    connect(ui->MChange, &QAction::triggered, this, guarded([this] { MChangeClick(ui->MChange); }));
    const auto edited = [this] { edits_ = true; };
    connect(&edited_, &QAbstractItemModel::modelReset, this, edited);
    connect(&edited_, &QAbstractItemModel::dataChanged, this, edited);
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

void TFormEdit::showCopyOf(const StringGrid& matrix)
{
    ui->SGEdit->change([&](StringGrid& grid) { grid = matrix; });
    edits_ = false;
}

void TFormEdit::FormResize(QObject*)
{
    fitGrid(*ui->SGEdit);
}

void TFormEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Application::dispatch([this] { FormResize(this); });
}

void TFormEdit::FormClose(QObject*)
{
    ui->SGEdit->commitEdit();
    FormMain->takeFromEditor(edited_.cells(), edits_);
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
    popup_->popup(QPoint(x() + MousePos.x(), y() + MousePos.y() + 15));
}

void TFormEdit::MChangeClick(QObject*)
{
    FNewMatr->show();
    FNewMatr->raise();
    TargetGrid = ui->SGEdit;
    TargetForm = this;
}
