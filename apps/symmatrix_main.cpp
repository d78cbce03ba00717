// symmatrix: the windowed program. Creates the three windows, the main one
// first, and runs until the main window closes.

#include "application.h"
#include "startup.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A save past the file size limit or into a pipe whose reader left must
    // fail as a save, with its message, not end the program and its matrix.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    Application app(argc, argv);
    const Windows windows;
    return app.exec();
}
