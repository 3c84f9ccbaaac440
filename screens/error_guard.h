#pragma once
// Handlers of the screens run from Qt frames: an exception never unwinds through Qt. It goes to
// the error display that the main window hands in; a silent abort of a record rule goes nowhere.

#include "system/error.h"

#include <functional>

namespace screens {

// Shows an error as the program words it (the general error display of the main window).
using ErrorReporter = std::function<void(const rulmo::Error&)>;

// Runs `work`; returns false when it ended with an error (reported) or an abort (dropped).
bool runGuarded(const ErrorReporter& report, const std::function<void()>& work);

} // namespace screens
