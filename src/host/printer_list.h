#pragma once
// The installed printers as the printer dialog lists them: the default printer first, then the
// others in plain code-unit order of their names.

#include <string>
#include <string_view>
#include <vector>

namespace WebView {

struct PrinterEntry {
    std::u16string name;
    bool isDefault = false;  // the name equals the default printer's, ignoring A-Z case
};

// Marks the default and sorts: default entries first, then ascending by name, case-sensitive
// (upper case before lower case). An empty default name marks nothing.
std::vector<PrinterEntry> OrderPrinters(const std::vector<std::u16string>& names,
                                        std::u16string_view defaultName);

// Reads the printers and the user's default from the system afresh, in list order; empty when
// the system has none or cannot be asked. Provided by the target's adapter.
std::vector<PrinterEntry> ListPrinters();

}  // namespace WebView
