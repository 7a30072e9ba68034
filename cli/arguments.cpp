/*
 * Turns the words of a command line into one Arguments value that tells the caller which mode to
 * run in. A single pass from left to right collects options and paths, then checks across the
 * collected options refuse combinations that clash and settle the mode. Nothing is printed or
 * thrown here for bad input: the first problem found comes back as a value in error mode with its
 * message. The order of the checks therefore decides which message a line with several mistakes
 * gets.
 */
#include "cli/arguments.h"

#include <array>
#include <charconv>
#include <utility>

#include "core/shown_name.h"
#include "wording/template_text.h"

namespace zentaro::cli {
namespace {

// The orders --order can select; an order left out here is refused even if order_name knows it.
constexpr std::array<FileOrder, 4> kOrders{FileOrder::kName, FileOrder::kNatural,
                                           FileOrder::kModified, FileOrder::kTaken};

// Starts from a fresh Arguments, so options and paths parsed before the error are dropped.
Arguments failed(std::string error) {
  Arguments arguments;
  arguments.mode = Arguments::Mode::kError;
  arguments.error = std::move(error);
  return arguments;
}

}  // namespace

// parse_arguments compares the --order value with these strings, so changing one changes what the
// command line accepts.
const char* order_name(FileOrder order) {
  switch (order) {
    case FileOrder::kName:
      return "name";
    case FileOrder::kNatural:
      return "natural";
    case FileOrder::kModified:
      return "modified";
    case FileOrder::kTaken:
      return "taken";
  }
  return "";
}

// Parsing starts at element 0, so the program's own name must not be in the list.
Arguments parse_arguments(const std::vector<std::string>& arguments) {
  Arguments parsed;
  // Kept apart from parsed.paths until the end, so that any path found there is known to be an
  // extra one.
  std::optional<std::string> undo_folder;
  // The start and step are plain numbers that cannot show whether they were given.
  bool counter_given = false;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is a name like any other, as in the usual tools.
    const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
    if (!is_option) {
      parsed.paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Answers at once, ignoring the words after it; an error in an earlier word has already won.
    if (argument == "--help" || argument == "-h") {
      Arguments help;
      help.mode = Arguments::Mode::kHelp;
      return help;
    }
    if (argument == "--version") {
      Arguments version;
      version.mode = Arguments::Mode::kVersion;
      return version;
    }
    const std::size_t equals = argument.find('=');
    // Only the first '=' splits: "--names=a=b" gives "--names" and "a=b". Without one, find
    // returns npos and substr keeps the whole word.
    const std::string name = argument.substr(0, equals);
    std::optional<std::string> value;
    if (equals != std::string::npos) value = argument.substr(equals + 1);
    const bool takes_value = name == "--names" || name == "--order" || name == "--undo" ||
                             name == "--template" || name == "--start" || name == "--step";
    if (!takes_value && value)
      return failed("параметр " + shown_name(name) + " не принимает значения");
    if (takes_value && !value) {
      if (i + 1 == arguments.size())
        return failed("параметру " + shown_name(name) + " нужно значение");
      // The next word is taken whatever it looks like, so "--start -5" gives -5; advancing i keeps
      // it from being parsed again.
      value = arguments[++i];
    }
    if (name == "--names") {
      if (parsed.names) return failed("--names указан дважды");
      parsed.names = *value;
    } else if (name == "--template") {
      if (parsed.name_template) return failed("--template указан дважды");
      if (std::optional<std::string> refusal = wording::template_refusal(*value))
        return failed(*refusal);
      parsed.name_template = *value;
    } else if (name == "--start" || name == "--step") {
      std::int64_t& number = name == "--start" ? parsed.start : parsed.step;
      const char* end = value->data() + value->size();
      // The whole value must be a number in range: "10x" stops at the x and is refused, as is
      // "+5", since from_chars takes only a minus sign.
      const auto [stop, error] = std::from_chars(value->data(), end, number);
      if (value->empty() || error != std::errc() || stop != end) {
        return failed("параметру " + name + " нужно целое число, а не " + shown_name(*value));
      }
      counter_given = true;
    } else if (name == "--undo") {
      if (undo_folder) return failed("--undo указан дважды");
      undo_folder = *value;
    } else if (name == "--order") {
      // Cleared first, so that an unknown value is refused even after an earlier valid --order; of
      // several valid ones the last wins.
      parsed.order.reset();
      for (FileOrder order : kOrders) {
        if (*value == order_name(order)) parsed.order = order;
      }
      if (!parsed.order) {
        return failed("неизвестный порядок " + shown_name(*value) +
                      " (name, natural, modified или taken)");
      }
    } else if (name == "--apply") {
      parsed.apply = true;
    } else if (name == "--json") {
      parsed.json = true;
    } else if (name == "--reverse") {
      parsed.reverse = true;
    } else if (name == "--chains") {
      parsed.chains = true;
    } else {
      return failed("неизвестный параметр " + shown_name(argument));
    }
  }

  if (counter_given && !parsed.name_template) {
    return failed("--start и --step задаются только с --template ШАБЛОН");
  }
  if (parsed.names && parsed.name_template) {
    return failed("--names и --template вместе не задаются");
  }
  if (undo_folder) {
    if (parsed.names) return failed("--undo и --names вместе не задаются");
    if (parsed.name_template) return failed("--undo и --template вместе не задаются");
    if (!parsed.paths.empty())
      return failed("--undo не принимает других путей (" + shown_name(parsed.paths[0]) + ")");
    // --json is not refused here and stays set in the undo result.
    if (parsed.apply || parsed.order || parsed.reverse) {
      return failed("--undo не задаётся с --apply, --order и --reverse");
    }
    if (parsed.chains) return failed("--undo и --chains вместе не задаются");
    parsed.mode = Arguments::Mode::kUndo;
    // The check above found no paths, so the folder is the only element.
    parsed.paths.push_back(*undo_folder);
    return parsed;
  }
  if (parsed.names || parsed.name_template) {
    if (parsed.paths.empty()) {
      return failed(std::string(parsed.names ? "--names" : "--template") +
                    " нужна ПАПКА или ФАЙЛЫ, которые переименовать");
    }
    parsed.mode = Arguments::Mode::kPlan;
    return parsed;
  }
  // The window takes none of the options that shape a run without it.
  const std::pair<bool, const char*> run_options[] = {{parsed.apply, "--apply"},
                                                      {parsed.json, "--json"},
                                                      {parsed.order.has_value(), "--order"},
                                                      {parsed.reverse, "--reverse"},
                                                      {parsed.chains, "--chains"}};
  // Reached only without a list, template or undo. The first given option in the array's order is
  // named: "--json --apply" reports --apply. With none given, the mode stays as Arguments
  // initialises it.
  for (const auto& [given, option] : run_options) {
    if (given) {
      return failed(std::string(option) +
                    " задаётся только с --names СПИСОК или --template ШАБЛОН");
    }
  }
  return parsed;
}

}  // namespace zentaro::cli
