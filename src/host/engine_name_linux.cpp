/*
 * Names WebKitGTK as the engine that Linux builds show pages with.
 */
#include "host/engine_name.h"

std::u16string_view BrowserEngineName() {
    return u"WebKitGTK";
}
