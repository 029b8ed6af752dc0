#pragma once

#include <QString>

#include <functional>

// The few diagnostic lines this application prints go through here, exactly as written, so tests can read them.
namespace Console {

void writeLine(const QString &line);

// Sends the lines to standard error from now on: the command line keeps standard output for what it was asked.
void useStandardError();

// Replaces where lines go (stdout by default); an empty function restores stdout. For tests.
void setSinkForTesting(std::function<void(const QString &)> sink);

} // namespace Console
