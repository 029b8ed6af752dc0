#pragma once

#include "platform/preference_store.h"

#include <QSettings>

// Preferences in the user's QSettings file of organisation and application "Tavrin". Values are loaded with the
// first store and shared by every store of the process.
class SettingsPreferenceStore final : public PreferenceStore {
public:
    SettingsPreferenceStore();

    std::optional<QVariant> value(const QString &key) const override;
    bool setBool(const QString &key, bool value) override;
    bool setValue(const QString &key, const QVariant &value) override;

private:
    QSettings _settings;
};
