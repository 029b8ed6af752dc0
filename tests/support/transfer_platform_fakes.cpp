/*
 * Answers dialogs, preferences and the clipboard from fields that the test sets beforehand, and
 * records what was asked. Switches such as `refuseWrites` make an operation fail without touching
 * the stored data.
 */
#include "transfer_platform_fakes.h"

#include "common/async.h"

QFuture<std::optional<QStringList>> FakeFilePicker::pickFilesToOpen()
{
    ++opened;
    return Async::ready(picked);
}

QFuture<std::optional<QString>> FakeFileSelector::pickSaveLocation(
    const QString &suggestedName, const FileTypeGroup &group)
{
    ++opened;
    offeredName = suggestedName;
    offeredGroup = group;
    return Async::ready(chosen);
}

std::optional<QVariant> FakePreferenceStore::value(const QString &key) const
{
    // An unreadable store looks the same to the caller as a missing key.
    if (unreadable || !values.contains(key))
        return std::nullopt;
    return values.value(key);
}

bool FakePreferenceStore::setBool(const QString &key, bool value)
{
    // Shares setValue() so that `refuseWrites` covers both ways of writing.
    return setValue(key, value);
}

bool FakePreferenceStore::setValue(const QString &key, const QVariant &value)
{
    if (refuseWrites)
        return false;
    values.insert(key, value);
    return true;
}

bool FakeClipboard::setText(const QString &value)
{
    if (!accepts)
        return false;
    text = value;
    return true;
}
