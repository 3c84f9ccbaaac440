// The Windows registry. Reading goes through the ANSI interface into a fixed buffer of
// kRegValueBufferBytes, so that a value longer than 255 characters reads as empty; writing stores
// the text as UTF-16.

#include "system/registry.h"

#include <windows.h>

#include <cstring>

namespace rulmo::sys {
namespace {

HKEY rootHandle(RootKey root)
{
    return root == RootKey::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

const wchar_t* wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// Closes an open key when it goes out of scope.
class KeyHandle
{
public:
    KeyHandle() = default;
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    ~KeyHandle()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

QString registryHivePath(RootKey)
{
    return {};
}

QString ReadRegString(RootKey root, const QString& keyPath, const QString& valueName)
{
    char buffer[kRegValueBufferBytes] = {};
    const QString path = normalRegKeyPath(keyPath);
    if (path.isEmpty())
        return {};
    KeyHandle key;
    if (RegOpenKeyExA(rootHandle(root), path.toLocal8Bit().constData(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
        return {};
    DWORD type = REG_NONE;
    DWORD size = sizeof buffer;
    const QByteArray name = valueName.toLocal8Bit();
    if (RegQueryValueExA(key.get(), name.constData(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size)
        != ERROR_SUCCESS)
        return {};
    // Only text values are text; a number or binary data read as characters would be nonsense.
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
        return {};
    // A value stored without its terminating NUL may fill the buffer to the last byte.
    const qsizetype length = static_cast<qsizetype>(strnlen(buffer, sizeof buffer));
    return QString::fromLocal8Bit(buffer, length);
}

bool CreateRegKey(RootKey root, const QString& keyPath)
{
    const QString path = normalRegKeyPath(keyPath);
    if (path.isEmpty())
        return false;
    KeyHandle key;
    return RegCreateKeyExW(rootHandle(root), wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
               key.out(), nullptr)
        == ERROR_SUCCESS;
}

bool WriteRegString(RootKey root, const QString& keyPath, const QString& valueName, const QString& value)
{
    const QString path = normalRegKeyPath(keyPath);
    if (path.isEmpty())
        return false;
    KeyHandle key;
    if (RegCreateKeyExW(rootHandle(root), wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
            key.out(), nullptr)
        != ERROR_SUCCESS)
        return false;
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), wide(valueName), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide(value)), bytes)
        == ERROR_SUCCESS;
}

bool RegKeyExists(RootKey root, const QString& keyPath)
{
    const QString path = normalRegKeyPath(keyPath);
    if (path.isEmpty())
        return false;
    KeyHandle key;
    return RegOpenKeyExW(rootHandle(root), wide(path), 0, KEY_READ, key.out()) == ERROR_SUCCESS;
}

} // namespace rulmo::sys
