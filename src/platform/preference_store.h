#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// A key-value store whose values survive the program.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    // Nothing when the key is absent or the store cannot be read.
    virtual std::optional<QVariant> value(const QString &key) const = 0;
    // True once the store has accepted and persisted the value.
    virtual bool setBool(const QString &key, bool value) = 0;
    // Like setBool for any value QSettings can keep: a text, a number, bytes or a list of them.
    virtual bool setValue(const QString &key, const QVariant &value) = 0;
};
