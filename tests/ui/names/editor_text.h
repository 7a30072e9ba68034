#pragma once

#include <QByteArray>

#include <string_view>

#include "ui/names/name_editor.h"

namespace zentaro::testing {

/// The names pane's text as bytes, for comparing with what a test expects.
inline QByteArray text_of(const ui::NameEditor& editor) {
  const std::string_view text = editor.names().text();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace zentaro::testing
