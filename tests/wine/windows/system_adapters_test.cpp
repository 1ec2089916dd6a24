// The Win32 system adapters in a real (Wine) system: the instance mutex seen from a second
// process, the scheme registration written twice and read back, and the device facts of two
// runs.

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/instance_lock.h"
#include "service/device_identity.h"
#include "util/text.h"
#include "wine/windows/adapter_test_support.h"

namespace {

using wine_test::RunHelper;

TEST(InstanceLockTest, SecondProcessOfTheSameModeIsRefusedUntilTheFirstEnds) {
    // The process id makes the lock name unique to this run; the result is ASCII, so narrowing
    // each wchar_t to a char on the next line leaves it unchanged.
    const std::wstring hash = L"0123456789abcdef" + std::to_wstring(GetCurrentProcessId());
    const std::string narrow(hash.begin(), hash.end());
    {
        const auto held = AcquireInstanceLock(narrow);
        ASSERT_EQ(held->state(), InstanceLock::State::kAcquired);
        // The helper is a separate process, so 11 shows the lock is seen across processes while it
        // is held; a name with one extra character gets its own lock and answers 10.
        EXPECT_EQ(RunHelper({L"lock", hash}).exitCode, 11u);         // already running
        EXPECT_EQ(RunHelper({L"lock", hash + L"0"}).exitCode, 10u);  // another mode
    }
    // The lock was destroyed at the end of the block, so a new process can acquire the same name.
    EXPECT_EQ(RunHelper({L"lock", hash}).exitCode, 10u);  // released with its holder
}

// Reads a string value under HKEY_CURRENT_USER, where a null name means the key's default value; a
// missing key, or a value of any type other than REG_SZ, gives nullopt.
std::optional<std::wstring> ReadDefault(const std::wstring& path, const wchar_t* name = nullptr) {
    wchar_t buffer[1024] = {};
    // The size is in bytes; leaving one wchar_t unused keeps the zero-filled buffer terminated
    // even when the value fills it.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_ANY, &type, buffer, &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

// Returns the number of direct subkeys, or 0 when the key cannot be opened.
DWORD CountSubKeys(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD subKeys = 0, values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return subKeys;
}

TEST(SchemeRegistrationTest, EveryStartRewritesOneRegistrationForTheCurrentExecutable) {
    // The process id gives this run its own key; the whole tree is deleted at the end of the test.
    const std::wstring scheme = L"pelnortest" + std::to_wstring(GetCurrentProcessId());
    const std::wstring root = L"Software\\Classes\\" + scheme;
    const std::wstring first = L"C:\\Program Files\\Tavlin Player\\pelnor.exe";
    const std::wstring moved = L"C:\\Users\\student\\Desktop\\copy of player\\pelnor.exe";
    // Two starts from one place, then one from another folder.
    ASSERT_EQ(RunHelper({L"register", scheme, first}).exitCode, 0u);
    ASSERT_EQ(RunHelper({L"register", scheme, first}).exitCode, 0u);
    // After two writes from the same path there is one command: the quoted executable followed by
    // the quoted %1 placeholder.
    EXPECT_EQ(ReadDefault(root + L"\\shell\\open\\command"), L"\"" + first + L"\" \"%1\"");
    ASSERT_EQ(RunHelper({L"register", scheme, moved}).exitCode, 0u);

    EXPECT_EQ(ReadDefault(root), L"Tavlin Desktop Player");
    // The URL Protocol value must exist as an empty string.
    EXPECT_EQ(ReadDefault(root, L"URL Protocol"), L"");
    EXPECT_EQ(ReadDefault(root + L"\\DefaultIcon"), moved + L",1");
    EXPECT_EQ(ReadDefault(root + L"\\shell\\open\\command"), L"\"" + moved + L"\" \"%1\"");
    EXPECT_EQ(CountSubKeys(root), 2u);  // DefaultIcon and shell, nothing more
    // Only the open verb sits under shell, so the rewrite left no other verbs behind.
    EXPECT_EQ(CountSubKeys(root + L"\\shell"), 1u);
    RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
}

TEST(DeviceFactsTest, TwoRunsGiveTheSameDeviceKeyAndName) {
    // This is what the helper must print: the key and the name, each followed by a newline, with
    // carriage returns already removed by RunHelper.
    const std::string here = ToUtf8(DeviceKey()) + "\n" + ToUtf8(DeviceName()) + "\n";
    ASSERT_GT(ToUtf8(DeviceKey()).size(), 20u);
    EXPECT_FALSE(DeviceName().empty());
    const auto first = RunHelper({L"device-key"});
    const auto second = RunHelper({L"device-key"});
    ASSERT_EQ(first.exitCode, 0u);
    // Two separate processes must each print exactly what this process computed, so the values are
    // stable across runs.
    EXPECT_EQ(first.output, here);
    EXPECT_EQ(second.output, here);
}

}  // namespace
