#pragma once

#include <QLoggingCategory>

// "tavrin.transfer": the transfer stream and its worker; quiet below info unless enabled by rules.
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
