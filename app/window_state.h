#pragma once
// The main window's size, position and maximised state between runs, in a small file of the
// program's own beside its settings file (kept apart from rulmo.ini, which holds the user's
// choices): in the user's configuration folder when installed, beside the program when portable.

#include <QByteArray>
#include <QString>

class QWidget;

namespace app {

// "window.state" in the folder of the settings file: ~/.config/rulmo when installed, the program
// folder when portable (which keeps everything beside the program).
QString defaultWindowStateFile();

// The window geometry kept in `path`; empty when there is none or it cannot be read.
QByteArray readWindowState(const QString& path);
// Writes the geometry so that a crash leaves the old file or the new one, never a part: a
// temporary file beside it, synced, renamed over it, the folder synced. Throws rulmo::FileError.
void writeWindowState(const QString& path, const QByteArray& geometry);

// Puts `window` where the file says; false (the window left as it is) when nothing usable is kept.
bool restoreWindowState(QWidget& window, const QString& path);

} // namespace app
