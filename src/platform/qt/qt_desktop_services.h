/*
 * Declares the Qt implementations of the clipboard and file-opening interfaces; neither class adds
 * any state of its own.
 */
#pragma once

#include "platform/desktop_services.h"

class QtClipboard final : public Clipboard {
public:
    bool setText(const QString &text) override;
    QList<QUrl> fileUrls() const override;
};

class QtFileOpener final : public FileOpener {
public:
    void open(const QString &path) override;
    void openUrl(const QUrl &url) override;
    void showInFolder(const QString &path) override;
};
