#pragma once
// Result codes of the browser host, in the shape the Windows browser control reports them:
// negative values are failures, zero is success. The same numbers appear in status texts and
// diagnostic lines on every platform.

#include <cstdint>
#include <string>

namespace WebView {

using HResult = std::int32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kPending = static_cast<HResult>(0x8000000Au);     // E_PENDING
inline constexpr HResult kFail = static_cast<HResult>(0x80004005u);        // E_FAIL
inline constexpr HResult kAbort = static_cast<HResult>(0x80004004u);       // E_ABORT
inline constexpr HResult kPointer = static_cast<HResult>(0x80004003u);     // E_POINTER
inline constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057u);  // E_INVALIDARG
inline constexpr HResult kNotImpl = static_cast<HResult>(0x80004001u);     // E_NOTIMPL

inline bool Failed(HResult result) {
    return result < 0;
}

// HRESULT_FROM_WIN32: a system error number in the low word of a failure code. On POSIX
// systems the low word holds the errno value. Zero stays zero.
inline HResult HResultFromSystemError(std::uint32_t code) {
    if (code == 0) return kOk;
    return static_cast<HResult>(0x80070000u | (code & 0xFFFFu));
}

// "0x%08X" of the code's bit pattern.
std::u16string FormatHResult(HResult result);

}  // namespace WebView
