// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/ufmain.h"

#include "forms/tstringgrid.h"
#include "forms/ufedit.h"
#include "forms/ufnew.h"
#include "forms/window_placement.h"
#include "forms/work_record.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/long_work.h"
#include "ui_ufmain.h"

#include "cells/memory_room.h"
#include "errors/errors.h"
#include "files/files.h"
#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <exception>
#include <thread>

using namespace symmatrix;

TFormMain* FormMain = nullptr;

namespace {

// The grid's size when the window opens, which the fitting figures assume.
constexpr QSize designedGrid(912, 638);

std::string localPath(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}

QString readingLabel(const QString& name)
{
    return QStringLiteral("Чтение файла «%1»…").arg(name);
}
QString writingLabel(const QString& name)
{
    return QStringLiteral("Запись файла «%1»…").arg(name);
}

// Lets a large matrix go on a thread of its own: giving back its memory
// takes milliseconds, which the window spends showing the new one instead.
void letGoInBackground(StringGrid&& old)
{
    constexpr std::size_t largeCells = std::size_t(1) << 24;
    if (std::size_t(old.colCount()) * std::size_t(old.rowCount()) < largeCells) return;
    try {
        std::thread([grid = std::move(old)]() mutable {
            grid = StringGrid();
            giveBackFreedMemory();
        }).detach();
    } catch (const std::exception&) {
        // No thread to be had (std::system_error, std::bad_alloc): the grid
        // goes here, then, and the open stays a success.
    }
}

} // namespace

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TFormMain>())
{
    ui->setupUi(this);
    ui->SGMain->setModel(&document_.model());
    createFileDialogs();
    connectActions();
    createPopup();
    watchSession();
    setAcceptDrops(true);
    sizeToGrid();
    placeAsDesigned(*this, QPoint(315, 128));
    FormCreate(this);
}

TFormMain::~TFormMain()
{
    delete ui->SGMain; // before the model it shows
}

TStringGrid* TFormMain::SGMain() const
{
    return ui->SGMain;
}

void TFormMain::createFileDialogs()
{
    const QString filter = QStringLiteral("Текстовые файлы (*.txt)");
    openDialog_ = new QFileDialog(this, QStringLiteral("Открытие файла"), QString(), filter);
    openDialog_->setObjectName(QStringLiteral("OpenDialog"));
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    openDialog_->setFileMode(
        QFileDialog::AnyFile); // a name with no file behind it is answered later
    openDialog_->setOption(QFileDialog::DontUseNativeDialog);

    saveDialog_ = new QFileDialog(this, QString(), QString(), filter);
    saveDialog_->setObjectName(QStringLiteral("SaveDialog"));
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog_->setFileMode(QFileDialog::AnyFile);
    saveDialog_->setOption(QFileDialog::DontUseNativeDialog);
    saveDialog_->setOption(QFileDialog::DontConfirmOverwrite);
    saveDialog_->selectFile(QStringLiteral("new.txt"));
    dialogs::closeCompletionWithDialog(*openDialog_);
    dialogs::closeCompletionWithDialog(*saveDialog_);
    // Qt sizes them too narrow for their columns on a large screen, and too
    // large for a small or magnified one, whose buttons would fall off it.
    for (QFileDialog* dialog : {openDialog_, saveDialog_}) {
        dialogs::datesAndSizesInRussian(*dialog);
        dialogs::fitToItsListWhenShown(*dialog, keepOnScreen);
    }
}

void TFormMain::connectActions()
{
    connect(ui->MNew, &QAction::triggered, this, guarded([this] { MNewClick(ui->MNew); }));
    connect(ui->MOpen, &QAction::triggered, this, guarded([this] { MOpenClick(ui->MOpen); }));
    connect(ui->MSave, &QAction::triggered, this, guarded([this] { MSaveClick(ui->MSave); }));
    connect(ui->MSaveAs, &QAction::triggered, this, guarded([this] { MSaveAsClick(ui->MSaveAs); }));
    connect(ui->MProcBegin, &QAction::triggered, this,
            guarded([this] { MProcBeginClick(ui->MProcBegin); }));
    connect(ui->MEdit, &QAction::triggered, this, guarded([this] { MEditClick(ui->MEdit); }));
    connect(ui->MClear, &QAction::triggered, this, guarded([this] { MClearClick(ui->MClear); }));
    connect(ui->MAbout, &QAction::triggered, this, guarded([this] { MAboutClick(ui->MAbout); }));
}

void TFormMain::createPopup()
{
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PMmatrix"));
    popup_->addActions({ui->MMatrixCopy, ui->MMatrixSelectAll});
    connect(popup_, &QMenu::aboutToShow, this,
            [this] { ui->MMatrixSelectAll->setEnabled(!ui->SGMain->allSelected()); });
    connect(ui->MMatrixCopy, &QAction::triggered, this,
            guarded([this] { ui->SGMain->copySelection(); }));
    connect(ui->MMatrixSelectAll, &QAction::triggered, ui->SGMain, &QAbstractItemView::selectAll);
    connect(ui->SGMain, &TStringGrid::contextPopup, this, [this](const QPoint& pos) {
        Application::dispatch([&] { SGMainContextPopup(ui->SGMain, pos); });
    });
}

void TFormMain::SGMainContextPopup(QObject*, const QPoint& MousePos)
{
    TStringGrid* grid = ui->SGMain;
    QWidget* viewport = grid->viewport();
    const bool fromKeyboard = MousePos == QPoint(-1, -1);
    QPoint at = MousePos;
    if (fromKeyboard) {
        // Below the current cell's left edge, where the eye is; the grid's
        // corner when that cell is out of sight.
        const QRect cell = grid->visualRect(grid->currentIndex());
        at = viewport->rect().intersects(cell) ? cell.bottomLeft() : QPoint(0, 0);
    }
    popup_->popup(viewport->mapToGlobal(at));
    if (fromKeyboard) popup_->setActiveAction(popup_->actions().constFirst());
}

void TFormMain::watchSession()
{
#if QT_CONFIG(sessionmanager)
    // A logout asks as the close does, where the session lets us ask.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        const bool interaction = manager.allowsInteraction();
        bool mayGo = false;
        Application::dispatch([&] { mayGo = mayEndSession(interaction); });
        if (interaction) manager.release();
        if (!mayGo && interaction) manager.cancel();
    });
#endif
}

// Sizes the window so that the grid has its designed size; the 1-pixel frame
// and the menu bar lie around it.
void TFormMain::sizeToGrid()
{
    const QMargins frame = ui->ClientLayout->contentsMargins();
    resize(designedGrid.width() + frame.left() + frame.right(),
           designedGrid.height() + frame.top() + frame.bottom() + menuBar()->sizeHint().height());
    layout()->activate();
}

void TFormMain::FormCreate(QObject*)
{
    show();
    raise();
    activateWindow();
    FormResize(this);
}

void TFormMain::FormResize(QObject*)
{
    fitGrid(*ui->SGMain);
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Application::dispatch([this] { FormResize(this); });
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    if (LongWork::running()) {
        // What the work read or wrote is dropped, and the window closes once
        // the work has stopped and its handler has returned.
        closeAfterWork_ = true;
        LongWork::stop();
        event->ignore();
        return;
    }
    bool mayGo = false;
    Application::dispatch([&] { mayGo = mayEnd(); });
    if (!mayGo) {
        event->ignore();
        return;
    }
    // Nothing is left to lose: it was saved, or the user let it go.
    WorkRecord::endWithNothingToLose();
    QMainWindow::closeEvent(event);
}

std::optional<QString> TFormMain::droppedFile(const QMimeData* data)
{
    if (LongWork::running() || !data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const QFileInfo file(urls.front().toLocalFile());
    if (file.isDir()) return std::nullopt;
    return file.absoluteFilePath();
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedFile(event->mimeData())) event->acceptProposedAction();
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFormMain::dropEvent(QDropEvent* event)
{
    const std::optional<QString> name = droppedFile(event->mimeData());
    if (!name) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Opened once the drop is over, so the program the file came from is not
    // kept waiting by a load, a message or the question about unsaved changes.
    QTimer::singleShot(0, this, [this, name = *name] {
        Application::dispatch([&] {
            if (mayReplaceMatrix()) openChosen(name);
        });
    });
}

std::uint64_t TFormMain::editorRevision()
{
    return FormEdit ? FormEdit->editRevision() : 0;
}

bool TFormMain::mayEndSession(bool interactionAllowed)
{
    if (!mayEnd(interactionAllowed)) return false;
    document_.allowEnd(editorRevision());
    return true;
}

bool TFormMain::editorHoldsEdits() const
{
    return FormEdit && FormEdit->isVisible() && FormEdit->hasEdits();
}

bool TFormMain::hasUnsavedChanges() const
{
    return document_.isModified() || editorHoldsEdits();
}

QString TFormMain::saveQuestion(bool beforeExit) const
{
    if (FileName().isEmpty())
        return beforeExit ? QStringLiteral("Сохранить изменения матрицы перед выходом?")
                          : QStringLiteral("Сохранить изменения матрицы, прежде чем заменить её?");
    return (beforeExit ? QStringLiteral("Сохранить изменения в файле «%1» перед выходом?")
                       : QStringLiteral("Сохранить изменения в файле «%1», прежде чем заменить "
                                        "матрицу?"))
        .arg(QFileInfo(FileName()).fileName());
}

bool TFormMain::mayEnd(bool interactionAllowed)
{
    if (document_.endAllowed(editorRevision()) || !hasUnsavedChanges()) return true;
    if (!interactionAllowed) return false;
    return saveOrLetGo(true);
}

bool TFormMain::mayReplaceMatrix()
{
    return !document_.isModified() || saveOrLetGo(false);
}

bool TFormMain::saveOrLetGo(bool beforeExit)
{
    switch (dialogs::askToSave(saveQuestion(beforeExit))) {
    case dialogs::SaveAnswer::Cancel:
        return false;
    case dialogs::SaveAnswer::Discard:
        return true;
    case dialogs::SaveAnswer::Save:
        break;
    }
    // The editor's edits are saved too: its close copies them back first.
    if (beforeExit && FormEdit->isVisible() && !FormEdit->close()) return false;
    return saveCurrent();
}

bool TFormMain::runLong(const QString& label, const std::function<void(Progress&)>& work)
{
    const bool finished = LongWork::run(this, label, work);
    if (!closeAfterWork_) return finished;
    closeAfterWork_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return false;
}

bool TFormMain::save(const QString& name)
{
    const std::string path = localPath(name);
    // The work only reads the cells; nothing changes them until it is over.
    try {
        const bool saved = document_.save([&](const StringGrid& cells) {
            return runLong(writingLabel(name),
                           [&](Progress& progress) { SaveMatrix(path, cells, &progress); });
        });
        if (saved) WorkRecord::saved(name);
        return saved;
    } catch (const UnsavableCellError& refusal) {
        // Once the refusal is read, its cell is current where it can be mended.
        Application::reportException(std::current_exception());
        showUnsavableCell(refusal.col(), refusal.row());
        return false;
    }
}

void TFormMain::showUnsavableCell(int col, int row)
{
    ui->SGMain->goToCell(col, row);
    if (!FormEdit || !FormEdit->isVisible()) return;
    FormEdit->SGEdit()->goToCell(col, row);
    FormEdit->raise();
    FormEdit->activateWindow();
    FormEdit->SGEdit()->setFocus();
}

bool TFormMain::saveCurrent()
{
    return FileName().isEmpty() ? saveAs() : save(FileName());
}

bool TFormMain::saveAs()
{
    const auto name = dialogs::execute(*saveDialog_);
    if (!name || !save(*name)) return false;
    setFileName(*name);
    return true;
}

void TFormMain::setFileName(const QString& name)
{
    document_.setFileName(name);
    openDialog_->selectFile(name);
}

void TFormMain::MNewClick(QObject* Sender)
{
    if (!mayReplaceMatrix()) return;
    MClearClick(Sender);
    FNewMatr->openFor(ui->SGMain, this);
}

void TFormMain::MOpenClick(QObject*)
{
    if (!mayReplaceMatrix()) return;
    const auto name = dialogs::execute(*openDialog_);
    if (!name) return;
    openChosen(*name);
}

void TFormMain::openChosen(const QString& name)
{
    const std::string path = localPath(name);
    if (!fileExists(path)) {
        setFileName(name);
        dialogs::showMessage(QString::fromUtf8(symmatrix::missingFileMessage));
        return;
    }
    // A failed load leaves the grid as it was, and so the current file: the
    // next save must not write the old matrix over the file that failed. A
    // cancelled load counts as a failed one.
    std::optional<StringGrid> loaded;
    const auto identity = symmatrix::recovery::FileIdentity::of(path);
    try {
        if (!runLong(readingLabel(name),
                     [&](Progress& progress) { loaded = readMatrix(path, &progress); }))
            return;
    } catch (const symmatrix::NumericInputError& bad) {
        // The report as ever, and where in the file the bad number stands.
        const QString place = bad.line() == 0 ? QString()
                                              : QStringLiteral("Строка %1, столбец %2 файла «%3».")
                                                    .arg(bad.line())
                                                    .arg(bad.column())
                                                    .arg(QFileInfo(name).fileName());
        dialogs::showError(Application::errorText(std::current_exception()), place);
        return;
    }
    letGoInBackground(document_.takeLoaded(std::move(loaded)));
    setFileName(name);
    WorkRecord::loaded(name, identity);
    FormResize(this);
}

void TFormMain::takeRecovered(StringGrid&& matrix, const QString& fileName)
{
    // A change like any other: the close will ask.
    document_.change([&](StringGrid& grid) { grid = std::move(matrix); });
    setFileName(fileName);
    FormResize(this);
}

bool TFormMain::offerEditorsEdits()
{
    if (!editorHoldsEdits()) return true;
    switch (dialogs::askToTransfer(QStringLiteral(
        "Перенести изменения из окна редактирования в матрицу перед сохранением?"))) {
    case dialogs::TransferAnswer::Cancel:
        return false;
    case dialogs::TransferAnswer::Keep:
        return true;
    case dialogs::TransferAnswer::Transfer:
        break;
    }
    FormEdit->transferToMatrix();
    return true;
}

void TFormMain::MSaveClick(QObject*)
{
    if (offerEditorsEdits()) saveCurrent();
}

void TFormMain::MSaveAsClick(QObject*)
{
    if (offerEditorsEdits()) saveAs();
}

void TFormMain::MProcBeginClick(QObject*)
{
    const std::vector<int> rows = findSymmetricRows(document_.cells());
    ui->SGMain->tintRows(rows);
    dialogs::showMessage(QString::fromStdString(symmetricRowsMessage(rows)));
}

void TFormMain::MEditClick(QObject*)
{
    if (editorHoldsEdits()) {
        // The editor is brought up to be seen, and its edits stay unless the
        // user lets them go.
        FormEdit->raise();
        FormEdit->activateWindow();
        if (dialogs::askToReplace(QStringLiteral(
                "Заменить изменения в окне редактирования матрицей из главного окна?")) !=
            dialogs::ReplaceAnswer::Replace)
            return;
    }
    // The copy first: an editor that can't have it (Out of memory) stays
    // closed, with the main matrix as it was.
    FormEdit->showCopyOf(document_.cells(), document_.revision());
    WorkRecord::editorOpened();
    FormEdit->show();
    FormEdit->raise();
    FormEdit->activateWindow();
    FormEdit->FormResize(FormEdit);
    // The editor opens on the main grid's current cell, such as the one a
    // refused save went to, so that it can be mended at once.
    const QModelIndex at = ui->SGMain->currentIndex();
    if (at.isValid()) FormEdit->SGEdit()->goToCell(at.column(), at.row());
}

void TFormMain::takeFromEditor(StringGrid& edited, bool anyEdit, std::uint64_t copiedFrom)
{
    if (!anyEdit && copiedFrom == document_.revision()) {
        // The copy is the matrix but for its empty cells, which become "0"
        // and so save the same bytes.
        const bool zeroes = document_.cells().someEmpty();
        document_.fillEmptyQuietly();
        WorkRecord::editorTaken(false, zeroes);
        return;
    }
    edited.fillEmptyWithZero();
    StringGrid old;
    document_.change([&](StringGrid& grid) {
        old = std::move(grid);
        grid = std::move(edited);
    });
    WorkRecord::editorTaken(true, true);
    letGoInBackground(std::move(old));
}

void TFormMain::MClearClick(QObject*)
{
    const bool blank = document_.cells().allEmpty();
    document_.clear();
    if (!blank) WorkRecord::cleared();
}

QString TFormMain::aboutText()
{
    return QStringList{
        QStringLiteral("Практикум по программированию, задание 3, вариант 2"),
        QStringLiteral("Автор: разработчики symmatrix, учебная группа 1, 1-й курс"),
        QString(36, u'_'),
        QStringLiteral("Текст задания: дана целочисленная квадратная "),
        QStringLiteral("матрица порядка n. Найти номера строк, элементы"),
        QStringLiteral("которых образуют симметричные последовательности"),
    }
        .join(u'\n');
}

void TFormMain::MAboutClick(QObject*)
{
    dialogs::showAbout(QStringLiteral("О порграмме"), aboutText());
}
