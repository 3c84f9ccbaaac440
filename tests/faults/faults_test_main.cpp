// Entry of the fault and crash tests: a QCoreApplication (for QProcess) in a private home.

#include "tests/support/test_main.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv, testsupport::Locale::Russian);
}
