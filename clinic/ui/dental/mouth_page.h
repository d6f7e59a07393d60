// The mouth page: one HTML document holding the 3D library and the mouth script (compiled
// into the application as resources), served to the web view from the application's own
// scheme, where it gets the message bridge and can reach nothing else.
#pragma once

#include <QByteArray>
#include <QString>

// The document, built on first use and kept for the rest of the run.
[[nodiscard]] const QByteArray& mouthPage();
// The path under which the page is served (quorvel://app/<path>); registered with the web
// engine on first call.
[[nodiscard]] QString mouthPagePath();
