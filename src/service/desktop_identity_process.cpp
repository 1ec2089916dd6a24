/*
 * Passes the process-wide device identity to the pure header builder, so an empty key or name
 * yields nothing.
 */
#include "service/desktop_identity.h"
#include "service/device_identity.h"

std::optional<HttpHeaders> DesktopIdentityHeaders() {
    const DeviceIdentity& identity = ProcessDeviceIdentity();
    return DesktopIdentityHeaders(identity.deviceKey, identity.deviceName);
}
