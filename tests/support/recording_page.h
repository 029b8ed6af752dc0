#pragma once

#include "router/app_router.h"

// A page state that only records what it was built with and the calls it got, so a router can be driven without the
// real screens.
class RecordingPage : public ScreenState {
    Q_OBJECT
public:
    explicit RecordingPage(TransferRouteArgs routeArgs = {})
        : args(std::move(routeArgs))
    { }
    void setUp() override { ++setUpCalls; }
    void tearDown() override { ++tearDownCalls; }

    TransferRouteArgs args;
    int setUpCalls = 0;
    int tearDownCalls = 0;
};

// Builders that make RecordingPages for both routes.
PageBuilders recordingPageBuilders();
