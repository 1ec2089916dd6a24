#include <cups/cups.h>

#include <memory>

#include "host/printer_list.h"
#include "util/loaded_library.h"
#include "util/text.h"

namespace WebView {

// The queues of the CUPS server that libcups is pointed at (CUPS_SERVER, client.conf or the
// local scheduler), with the user's default (lpoptions, LPDEST/PRINTER or the server's).
// Instances of a queue are not listed separately: printing goes to the queue itself.
// libcups is loaded when the printers are first listed, not at start: most runs never print.
std::vector<PrinterEntry> ListPrinters() {
    static const LoadedLibrary cups("libcups.so.2");
    static const auto getDests = cups.Find<decltype(&cupsGetDests2)>("cupsGetDests2");
    static const auto freeDestList = cups.Find<decltype(&cupsFreeDests)>("cupsFreeDests");
    if (!getDests || !freeDestList) return {};
    cups_dest_t* dests = nullptr;
    const int count = getDests(CUPS_HTTP_DEFAULT, &dests);
    // The list is freed however this function ends.
    const auto freeDests = [count](cups_dest_t* list) { freeDestList(count, list); };
    const std::unique_ptr<cups_dest_t, decltype(freeDests)> owned(dests, freeDests);
    std::vector<std::u16string> names;
    std::u16string defaultName;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& dest = dests[i];
        const std::u16string name = FromUtf8(dest.name ? dest.name : "");
        if (dest.is_default) defaultName = name;
        if (dest.instance == nullptr) names.push_back(name);
    }
    return OrderPrinters(names, defaultName);
}

}  // namespace WebView
