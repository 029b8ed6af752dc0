#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdio>

// Writes the command line's output: results and JSON events on standard output, messages on standard error, each
// line flushed at once so a pipe reader sees it as it happens.
namespace ConsoleWriter {

void line(FILE *stream, const QString &text);
// One compact JSON object and a line end on standard output.
void json(const QJsonObject &event);
// Text without a line end, for a progress bar redrawn in place.
void partial(FILE *stream, const QString &text);

} // namespace ConsoleWriter
