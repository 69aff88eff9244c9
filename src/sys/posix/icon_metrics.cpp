#include "sys/icon_metrics.h"

namespace albumeer::sys {

// Desktops here have no system-wide icon metric; windows get the classic 32 x 32.
int default_icon_width() { return 32; }
int default_icon_height() { return 32; }

}  // namespace albumeer::sys
