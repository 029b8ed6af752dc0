#pragma once

class QApplication;

// The application-wide answers of the host: closing the last window quits the application with status 0, and every
// window carries the application's icon.
namespace AppDelegate {

void configure(QApplication &application);

} // namespace AppDelegate
