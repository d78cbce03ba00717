#pragma once
// The main window FormMain: the menu, the current file, and the matrix, held
// in the model that SGMain shows. Its commands call the core's routines
// (LoadMatrix and SaveMatrix through LongWork, ClearMatrix, the search) and
// open the other two windows, FormEdit (ufedit.h) and FNewMatr (ufnew.h).
// How the rooms meet is drawn in the README's "How it fits together".

#include "forms/grid_fitting.h"
#include "forms/tstringgrid.h"

#include "files/progress.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QFileDialog;

namespace Ui {
class TFormMain;
}

class TFormMain : public QMainWindow, public GridWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    TStringGrid* SGMain() const;
    QFileDialog* OpenDialog() const { return openDialog_; }
    QFileDialog* SaveDialog() const { return saveDialog_; }
    // The current file: last confirmed open, or last successful "save as".
    QString FileName() const { return fileName_; }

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

    // The text of the About box.
    static QString aboutText();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // While a load or save runs, closing stops it and ends the program once
    // it has stopped.
    void closeEvent(QCloseEvent* event) override;

private:
    void createFileDialogs();
    void connectActions();
    void sizeToGrid();
    void setFileName(const QString& name);
    // LongWork::run, and the close asked for meanwhile.
    bool runLong(const QString& label, const std::function<void(symmatrix::Progress&)>& work);
    // Saves the matrix to name; false when cancelled.
    bool save(const QString& name);

    // The matrix; made before the grid that shows it and destroyed after it.
    GridModel matrix_{GridModel::Access::ReadOnly};
    std::unique_ptr<Ui::TFormMain> ui;
    QFileDialog* openDialog_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    QString fileName_;
    bool closeAfterWork_ = false;
};

extern TFormMain* FormMain;
