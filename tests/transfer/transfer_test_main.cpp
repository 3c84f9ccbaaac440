// Entry of the data transfer tests: a private home and the Russian regional settings, under which
// the data source writes the values of the tables.

#include "tests/support/test_main.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    return testsupport::runTests<QCoreApplication>(argc, argv, testsupport::Locale::Russian);
}
