/*
 * Defines the default constructor; the members' starting values stand in the class.
 */
#include "import/ScanListAdapter.h"

ScanListAdapter::ScanListAdapter() = default;
