#pragma once

#include <QString>

#include <functional>

// The few diagnostic lines this application prints go through here, exactly as written, so tests can read them.
namespace Console {

void writeLine(const QString &line);

// Replaces where lines go (stdout by default); an empty function restores stdout. For tests.
void setSinkForTesting(std::function<void(const QString &)> sink);

} // namespace Console
