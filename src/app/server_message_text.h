#pragma once
// The text of the box that shows why a content link could not be opened. A message from the
// platform is shown as the platform wrote it; a failure of the program's own request (no
// network, a time-out, a refused address) becomes a bilingual sentence a student can act on,
// with the technical text kept on a last line for support.

#include <string>
#include <string_view>

// True when the text is one of the HTTP client's own failure texts rather than a message the
// platform sent.
bool IsClientFailureText(std::string_view text);

// The box text for the "server:" message (UTF-8 in, UTF-16 out).
std::u16string ServerMessageBoxText(std::string_view serverMessage);
