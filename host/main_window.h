#pragma once

#include "di/service_registry.h"
#include "main/window_placement.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QQuickWidget;

namespace Ui {
class MainWindow;
}

// The application's one window, as main_window.ui describes it, at the size and place WindowPlacement gives it. It
// embeds the App's view, registers the platform services and starts the App in the view.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using Entry = std::function<void(QQuickWidget &view)>;

    // `entry` starts the App in the view: appMain in the program, a small scene in tests.
    explicit MainWindow(ServiceRegistry &services, Entry entry);
    ~MainWindow() override;

    QQuickWidget &view() const { return *_view; }

protected:
    // Remembers the window's position and size for the next run.
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::MainWindow> _ui;
    QQuickWidget *_view;
    // Made once the preferences are registered.
    std::optional<WindowPlacement> _placement;
};
