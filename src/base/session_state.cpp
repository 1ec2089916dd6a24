/*
 * Seeds the per-run session with the portal that DemoPortalAddress chooses from the build's portal
 * and the PELNOR_DEMO_PORTAL variable, and moves build addresses onto that portal. The variable is
 * read again on every OnRunPortal call.
 */
#include "base/session_state.h"

#include <cstdlib>

#include "tenant_profile.h"
#include "util/demo_portal.h"
#include "util/text.h"

namespace {

std::string RunPortal() {
    return DemoPortalAddress(tenant::kPortalAddress, std::getenv("PELNOR_DEMO_PORTAL"));
}

}  // namespace

std::string OnRunPortal(std::string_view buildAddress) {
    return MovedWithPortal(buildAddress, tenant::kPortalAddress, RunPortal());
}

SessionState StartingSession() {
    SessionState session;
    session.portalAddress = FromUtf8(RunPortal());
    return session;
}

SessionState& ProcessSession() {
    static SessionState session = StartingSession();
    return session;
}
