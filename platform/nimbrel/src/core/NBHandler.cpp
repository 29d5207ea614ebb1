/*
 * Defines the two destructors here, where NBPage.h is also included.
 */
#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBPage.h>

NBHandler::~NBHandler() = default;
NBFragment::~NBFragment() = default;
