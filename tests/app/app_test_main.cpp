// Entry of the application-shell tests: a private configuration and data folder (so the registry
// hive and the file data source folder are the test's own), the Russian regional settings, and
// a QApplication on the offscreen platform.

#include "tests/support/test_main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return testsupport::runTests<QApplication>(argc, argv, testsupport::Locale::Russian);
}
