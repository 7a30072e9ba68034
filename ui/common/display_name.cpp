#include "ui/common/display_name.h"

#include "core/shown_name.h"

namespace zentaro::ui {

// One rule for the window and the command line alike.
QString display_name(const std::string& bytes) { return QString::fromStdString(shown_name(bytes)); }

}  // namespace zentaro::ui
