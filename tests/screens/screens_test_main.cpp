// Entry of the screen tests: a widget application on the offscreen platform, the Russian
// regional settings, and private configuration and data folders.

#include "tests/support/test_main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return testsupport::runTests<QApplication>(argc, argv, testsupport::Locale::Russian, QStringLiteral("rulmo"));
}
