// The printers of this computer and of the user's connections, from the print spooler.

#include <windows.h>
#include <winspool.h>

#include <vector>

#include "host/printer_list.h"

namespace WebView {

std::vector<PrinterEntry> ListPrinters() {
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, returned = 0;
    // This call passes no buffer and only reports in `needed` the byte size that the level-4
    // records and their strings take.
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &returned);
    std::vector<std::u16string> names;
    if (needed > 0) {
        // The buffer holds the record array and the name strings it points into, so each name is
        // copied out while the buffer lives.
        std::vector<BYTE> buffer(needed);
        if (EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &returned)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
            for (DWORD i = 0; i < returned; ++i) {
                if (!info[i].pPrinterName) continue;
                const std::wstring name = info[i].pPrinterName;
                // Copies the UTF-16 code units one by one from wchar_t into char16_t.
                names.emplace_back(name.begin(), name.end());
            }
        }
    }
    std::u16string defaultName;
    DWORD size = 0;
    // When size stays zero here, defaultName stays empty and OrderPrinters marks nothing as
    // default.
    GetDefaultPrinterW(nullptr, &size);
    if (size > 0) {
        std::vector<wchar_t> buffer(size);
        if (GetDefaultPrinterW(buffer.data(), &size)) {
            const std::wstring name = buffer.data();
            defaultName.assign(name.begin(), name.end());
        }
    }
    return OrderPrinters(names, defaultName);
}

}  // namespace WebView
