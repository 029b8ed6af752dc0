#pragma once

#include "common/timestamp.h"
#include "platform/device_information.h"
#include "platform/network_info.h"

#include <QByteArrayList>
#include <QStringList>
#include <QUdpSocket>

#include <memory>

#include <optional>

// Fakes and fixtures for the presence beacon tests.
namespace BeaconTestKit {

// A Wi-Fi address and mask that the test sets; absent by default.
class StaticNetworkInfo : public NetworkInfo {
public:
    StaticNetworkInfo() = default;
    StaticNetworkInfo(QString wifiAddress, QString wifiMask)
        : address(std::move(wifiAddress))
        , mask(std::move(wifiMask))
    { }

    std::optional<QString> wifiIPv4Address() const override { return address; }
    std::optional<QString> wifiSubnetMask() const override { return mask; }

    std::optional<QString> address;
    std::optional<QString> mask;
};

class StaticDeviceInformation : public DeviceInformation {
public:
    explicit StaticDeviceInformation(std::optional<QString> modelIdentifier = QStringLiteral("TestModel1,1"))
        : model(std::move(modelIdentifier))
    { }

    std::optional<QString> modelIdentifier() const override { return model; }
    QString localHostName() const override { return QStringLiteral("test-host"); }

    std::optional<QString> model;
};

// A clock that stands still until the test moves it, and counts how often it was read.
class ManualClock {
public:
    explicit ManualClock(Timestamp start = Timestamp(1'700'000'000'000'000))
        : _now(start)
    { }

    Clock clock()
    {
        return [this] {
            ++_reads;
            return _now;
        };
    }
    Timestamp now() const { return _now; }
    void set(Timestamp now) { _now = now; }
    int reads() const { return _reads; }

private:
    Timestamp _now;
    int _reads = 0;
};

// Collects the console lines written while it lives.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    QStringList lines;
};

// A UDP port that was free a moment ago, so tests running side by side stay off each other's ports.
quint16 freeUdpPort();

// A socket on 0.0.0.0:`port` that shares the port the way the beacon service does, so both receive every broadcast.
std::unique_ptr<QUdpSocket> sharedListener(quint16 port);

// Reads every datagram waiting on `socket`.
QByteArrayList drain(QUdpSocket &socket);

} // namespace BeaconTestKit
