#pragma once
// The system registry: the Win32 registry under _WIN32; elsewhere an INI-format hive per root
// key ("HKEY_LOCAL_MACHINE.ini" in the folder "rulmo" under the user's configuration folder),
// with one section per key path, matched without regard to case.

#include <QString>

namespace rulmo::sys {

enum class RootKey { CurrentUser, LocalMachine };

// One string value, or empty text on any failure. An empty value name reads the key's default
// value. The text is cut at its first NUL; a value of more than 255 characters reads as empty.
QString ReadRegString(RootKey root, const QString& keyPath, const QString& valueName);

// Creates the key (and the keys above it); false on failure.
bool CreateRegKey(RootKey root, const QString& keyPath);
// Writes a string value, creating the key when missing; false on failure.
bool WriteRegString(RootKey root, const QString& keyPath, const QString& valueName, const QString& value);

// The hive file that stands for a root key on systems without a registry (empty under _WIN32).
QString registryHivePath(RootKey root);

// Whether the key exists (a key above an existing key exists too).
bool RegKeyExists(RootKey root, const QString& keyPath);

// A key path without the backslashes at its ends ("SOFTWARE\ODBC\" names the same key as
// "SOFTWARE\ODBC"); empty when the path names no key (empty, or an empty name between two
// backslashes).
QString normalRegKeyPath(const QString& keyPath);

// The reading buffer's size in bytes: a value needs one byte per character in the ANSI code
// page plus the terminating NUL, so 255 characters is the longest value that can be read.
inline constexpr int kRegValueBufferBytes = 256;

} // namespace rulmo::sys
