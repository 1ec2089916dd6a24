#pragma once
// The Windows calls behind the runtime bootstrap: the executable's folder, the WebView2 loader's
// version query, the temporary folder, the download, the installer's start and the message box
// port.

#include "host/runtime_bootstrap.h"

// Every port but the message box, which the caller supplies.
RuntimeBootstrapPorts WindowsRuntimeBootstrapPorts();
