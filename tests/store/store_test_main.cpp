// Entry of the data-store tests: a private configuration and data folder, so nothing of the
// user's own settings is read or written, and a core application for the helper processes.

#include "tests/support/test_main.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv);
}
