#pragma once
// The process's own wiring of the subsystems: each takes the real adapters, the build's tenant
// profile and the process's session, shared client and device identity.

#include <optional>
#include <string>
#include <string_view>

#include "app/player_app.h"
#include "base/build_profile.h"
#include "base/session_state.h"
#include "links/content_data.h"

// Start-up's steps in the program (device key, runtime check, update, scheme registration,
// link parsing, diagnostic dialog, the responsive wait, the target's browser host).
StartupSteps ProcessStartupSteps();

// The link parser on the process session, the build's scheme name and link key, and the shared
// platform client.
bool ParseSchemeArgs(const std::u16string& payload, std::string& errorCode);

// Content resolution through the process's shared client and the build's API.
std::optional<ContentRecord> GetContentData(std::u16string_view baseAddress,
                                            const std::string& contentLinkId,
                                            const std::string& linkToken,
                                            std::string* serverMessage);

// Content selection with the build's API and a private platform client for the script. May
// throw only what constructing that client throws.
void SelectContent(const ContentRecord& record, SessionState& session);

// The update flow with the process's own box, updater launcher and browser opener. True means
// the program must end now (exit code 0).
bool RunUpdateFlow(bool isRequired, std::u16string_view address, const BuildProfile& profile);

// The updater launch with the process's own facts and the platform's updater.
bool LaunchUpdater(std::u16string_view address, std::u16string_view appName);

// The diagnostic code for a reason, now, with this machine's device key.
std::string BuildDiagnosticCode(std::string_view reason);
