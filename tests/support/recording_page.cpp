/*
 * Gives a router builders that make a new recording page for every route pushed, with the transfer
 * arguments kept for inspection.
 */
#include "support/recording_page.h"

PageBuilders recordingPageBuilders()
{
    return {
        .discovery = [](AppRouter &) { return std::make_unique<RecordingPage>(); },
        .transfer = [](AppRouter &, const TransferRouteArgs &args) { return std::make_unique<RecordingPage>(args); },
    };
}
