#include "platform/qt/settings_preference_store.h"

using namespace Qt::StringLiterals;

SettingsPreferenceStore::SettingsPreferenceStore()
    : _settings(u"Tavrin"_s, u"Tavrin"_s)
{ }

std::optional<QVariant> SettingsPreferenceStore::value(const QString &key) const
{
    if (_settings.status() != QSettings::NoError || !_settings.contains(key))
        return std::nullopt;
    const QVariant stored = _settings.value(key);
    // The settings file keeps a bool as the text "true" or "false"; once read back from disk it is that text, so
    // turn it into the bool that was stored.
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        if (text == "true"_L1 || text == "false"_L1)
            return QVariant(text == "true"_L1);
    }
    return stored;
}

bool SettingsPreferenceStore::setBool(const QString &key, bool value)
{
    return setValue(key, value);
}

bool SettingsPreferenceStore::setValue(const QString &key, const QVariant &value)
{
    _settings.setValue(key, value);
    _settings.sync();
    return _settings.status() == QSettings::NoError;
}
