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
    virtual bool setBytes(const QString &key, const QByteArray &value) = 0;
};
