#include "forms/ufnew.h"

#include "forms/grid_fitting.h"
#include "forms/tstringgrid.h"
#include "shell/application.h"
#include "ui_ufnew.h"

#include "matrix/int_text.h"
#include "matrix/umatr.h"

#include <QKeyEvent>

using namespace symmatrix;

TFNewMatr* FNewMatr = nullptr;
TStringGrid* TargetGrid = nullptr;
GridWindow* TargetForm = nullptr;

TFNewMatr::TFNewMatr(QWidget* parent)
    : QWidget(parent, Qt::Dialog), ui(std::make_unique<Ui::TFNewMatr>())
{
    ui->setupUi(this);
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
// that type nothing (arrows, Delete) pass as they are.
bool TFNewMatr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->EditNewSize && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        for (QChar key : typed) {
            EditNewSizeKeyPress(watched, key);
            if (key.isNull()) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFNewMatr::ButtonOKClick(QObject*)
{
    const std::string text = ui->EditNewSize->text().toStdString();
    const int rows = strToInt(text);
    checkOrder(rows);
    const int cols = strToInt(text);
    // Both counts in one step, so a matrix that can't grow stays square.
    TargetGrid->change([&](StringGrid& grid) { grid.setSize(cols, rows); });
    TargetForm->FormResize(dynamic_cast<QObject*>(TargetForm));
    hide();
}
