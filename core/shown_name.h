#pragma once

#include <string>
#include <string_view>

namespace zentaro {

/// A file name or path as every view of this program shows it, in UTF-8:
/// isolated from the text around it (U+2068 … U+2069) so that its direction
/// cannot reorder that text, with control and format characters (tab, line
/// breaks, U+202E …) shown as marks such as "⟨U+202E⟩" and bytes that are
/// not UTF-8 as "⟨0xFF⟩". The joiners U+200C and U+200D stay as they are.
std::string shown_name(std::string_view bytes);
void append_shown_name(std::string& out, std::string_view bytes);

}  // namespace zentaro
