#pragma once

#include <QObject>

enum class ColorScheme { Light, Dark };

// The colour scheme that the desktop asks applications to use, and when it changes.
class ColorSchemeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ColorScheme colorScheme() const = 0;

Q_SIGNALS:
    void colorSchemeChanged();
};
