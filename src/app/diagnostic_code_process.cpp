// The diagnostic code of this machine: the process's device key and the system clock. Kept apart
// from the rules so that code reading codes does not link the device-facts adapter.

#include "app/process_wiring.h"
#include "diag/diagnostic_code.h"
#include "service/device_identity.h"

std::string BuildDiagnosticCode(std::string_view reason) {
    return BuildDiagnosticCode(reason, DeviceKey(), SystemClockSeconds());
}
