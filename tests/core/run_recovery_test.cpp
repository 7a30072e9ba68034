#include "core/run_recovery.h"
