/*
 * Marks each name that matches the default name, ignoring case, then stable-sorts default entries
 * first and the rest by ascending code-unit order.
 */
#include "host/printer_list.h"

#include <algorithm>

#include "util/text.h"

namespace WebView {

std::vector<PrinterEntry> OrderPrinters(const std::vector<std::u16string>& names,
                                        std::u16string_view defaultName) {
    const std::u16string lowerDefault = ToLowerCopy(defaultName);
    std::vector<PrinterEntry> entries;
    entries.reserve(names.size());
    for (const auto& name : names) {
        // Without the emptiness check, an empty default would mark every empty printer name as
        // default.
        entries.push_back({name, !lowerDefault.empty() && ToLowerCopy(name) == lowerDefault});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PrinterEntry& a, const PrinterEntry& b) {
                         if (a.isDefault != b.isDefault) return a.isDefault;
                         return a.name < b.name;
                     });
    return entries;
}

}  // namespace WebView
