#pragma once
// The main window's size, position and maximised state between runs, in a small file of the
// program's own under the user's configuration folder (kept apart from rulmo.ini, which holds
// the user's choices, and from the base).

#include <QByteArray>
#include <QString>

class QWidget;

namespace app {

// "<configuration folder>/rulmo/window.state".
QString defaultWindowStateFile();

// The window geometry kept in `path`; empty when there is none or it cannot be read.
QByteArray readWindowState(const QString& path);
// Writes the geometry so that a crash leaves the old file or the new one, never a part: a
// temporary file beside it, synced, renamed over it, the folder synced. Throws rulmo::FileError.
void writeWindowState(const QString& path, const QByteArray& geometry);

// Puts `window` where the file says; false (the window left as it is) when nothing usable is kept.
bool restoreWindowState(QWidget& window, const QString& path);

} // namespace app
