#pragma once

#include <QString>

#include <optional>

// Standard directories; nothing when the platform has none of that kind.
class PathProvider {
public:
    virtual ~PathProvider() = default;
    virtual std::optional<QString> temporaryDirectory() const = 0;
    virtual std::optional<QString> downloadsDirectory() const = 0;
    virtual std::optional<QString> documentsDirectory() const = 0;
    // Where the application keeps its own data (kept conversations).
    virtual std::optional<QString> appDataDirectory() const = 0;
};
