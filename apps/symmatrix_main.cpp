// symmatrix: the windowed program. Creates the three windows, the main one
// first, and runs until the main window closes.

#include "application.h"
#include "startup.h"

int main(int argc, char** argv)
{
    Application app(argc, argv);
    const Windows windows;
    return app.exec();
}
