// symmatrix: the windowed program. Creates the three windows, the main one
// first, and runs until the main window closes.

#include "application.h"
#include "ufedit.h"
#include "ufmain.h"
#include "ufnew.h"

#include <memory>

int main(int argc, char** argv)
{
    Application app(argc, argv);
    auto main = std::make_unique<TFormMain>();
    FormMain = main.get();
    auto editor = std::make_unique<TFormEdit>();
    FormEdit = editor.get();
    auto sizeDialog = std::make_unique<TFNewMatr>();
    FNewMatr = sizeDialog.get();
    return app.exec();
}
