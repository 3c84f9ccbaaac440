#pragma once
// Dynamic properties the main window's files share: the layout sets them, start-up and the help
// command read them.

namespace app::window {

// An action's index in imgMain (its picture).
inline constexpr const char* kImageIndex = "imageIndex";
// The help page a widget's F1 opens.
inline constexpr const char* kHelpKeyword = "helpKeyword";

} // namespace app::window
