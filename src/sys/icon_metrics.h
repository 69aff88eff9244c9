#pragma once

namespace albumeer::sys {

// The system's default icon width and height in pixels, as the system reports them (may be 0
// or below when it gives none). (On Windows: SM_CXICON and SM_CYICON.)
int default_icon_width();
int default_icon_height();

}  // namespace albumeer::sys
