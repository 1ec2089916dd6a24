#include "base/session_state.h"

#include "tenant_profile.h"
#include "util/text.h"

SessionState StartingSession() {
    SessionState session;
    session.portalAddress = FromUtf8(tenant::kPortalAddress);
    return session;
}

SessionState& ProcessSession() {
    static SessionState session = StartingSession();
    return session;
}
