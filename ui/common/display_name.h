#pragma once

#include <QString>

#include <string>

namespace zentaro::ui {

/// A file name as the window shows it (zentaro::shown_name): isolated from the text around it
/// (U+2068 … U+2069) so that its direction cannot reorder that text, with
/// control and format characters (tab, line breaks, U+202E …) shown as marks
/// such as "⟨U+202E⟩" and bytes that are not UTF-8 as "⟨0xFF⟩".
QString display_name(const std::string& bytes);

}  // namespace zentaro::ui
