// The URL scheme registration on Windows: the per-user classes key of the scheme with its
// display name, "URL Protocol", icon and open command, written on every start.

#include <windows.h>

#include <string>

#include "app/scheme_registration.h"

namespace {

// Closes a registry key when it goes out of scope.
struct RegistryKey {
    HKEY key = nullptr;
    ~RegistryKey() {
        if (key) RegCloseKey(key);
    }
};

bool CreateKey(HKEY root, const std::wstring& path, RegistryKey& out) {
    return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                           nullptr, &out.key, nullptr) == ERROR_SUCCESS;
}

// REG_SZ with its terminating NUL counted in the byte length.
void SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// A sub-key of the scheme under the per-user root, or, when the main key went to the
// machine-wide root, under that root too, so that the three keys stay together.
void WriteSubKey(HKEY root, const std::wstring& path, const std::wstring& value) {
    RegistryKey key;
    if (CreateKey(root, path, key)) SetString(key.key, nullptr, value);
}

}  // namespace

bool RegisterUrlScheme(std::u16string_view scheme, std::u16string_view displayName,
                       const std::filesystem::path& executable) {
    if (scheme.empty()) return false;
    const std::wstring key = L"Software\\Classes\\" + std::wstring(scheme.begin(), scheme.end());
    HKEY root = HKEY_CURRENT_USER;
    {
        RegistryKey main;
        if (!CreateKey(root, key, main)) {
            root = HKEY_LOCAL_MACHINE;
            if (!CreateKey(root, key, main)) return false;
        }
        SetString(main.key, nullptr, std::wstring(displayName.begin(), displayName.end()));
        SetString(main.key, L"URL Protocol", L"");
    }
    const std::wstring path = executable.wstring();
    WriteSubKey(root, key + L"\\DefaultIcon", path + L",1");
    WriteSubKey(root, key + L"\\shell\\open\\command", L"\"" + path + L"\" \"%1\"");
    return true;
}
