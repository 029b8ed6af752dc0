#pragma once

#include <QString>

// The system clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // True once the text is on the clipboard.
    virtual bool setText(const QString &text) = 0;
};

// Opens a file with the application the system associates with it; the outcome is not reported.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual void open(const QString &path) = 0;
};
