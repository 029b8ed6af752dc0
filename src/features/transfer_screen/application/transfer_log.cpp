/*
 * Holds the one definition of the log category that the header declares.
 */
#include "features/transfer_screen/application/transfer_log.h"

Q_LOGGING_CATEGORY(lcTransfer, "tavrin.transfer", QtInfoMsg)
