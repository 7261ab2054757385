#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include <optional>
#include <string>

namespace fm {

// Calls `method` of `interface` on the panel that holds the port locked at `portPath`, over the
// session bus, and waits for the answer; nothing when there is no bus or no such panel on it.
std::optional<QDBusMessage> callRunningPanel(const std::string& portPath, const QString& interface,
                                             const QString& method,
                                             const QVariantList& arguments = {});

// Asks the panel that holds the port locked at `portPath` to bring its window to the front,
// over the session bus, with `activationToken`, which a Wayland compositor asks for before it
// gives that window the focus (empty where none was given); false when there is no bus, no such
// panel on it, or it did not answer.
bool raiseRunningPanel(const std::string& portPath, const QString& activationToken);

}  // namespace fm
