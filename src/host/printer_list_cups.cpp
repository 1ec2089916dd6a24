#include <cups/cups.h>

#include <memory>

#include "host/printer_list.h"
#include "util/text.h"

namespace WebView {

// The queues of the CUPS server that libcups is pointed at (CUPS_SERVER, client.conf or the
// local scheduler), with the user's default (lpoptions, LPDEST/PRINTER or the server's).
// Instances of a queue are not listed separately: printing goes to the queue itself.
std::vector<PrinterEntry> ListPrinters() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // The list is freed however this function ends.
    const auto freeDests = [count](cups_dest_t* list) { cupsFreeDests(count, list); };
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
