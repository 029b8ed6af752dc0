/*
 * Gives each category its rule name and a default threshold that leaves warnings and critical
 * messages on.
 */
#include "common/logging.h"

Q_LOGGING_CATEGORY(lcApp, "tavrin.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLink, "tavrin.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUdp, "tavrin.udp", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDnsSd, "tavrin.dnssd", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTransfer, "tavrin.transfer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPaths, "tavrin.paths", QtWarningMsg)
