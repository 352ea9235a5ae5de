#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The JSON object of a data file compiled into the program (a ":/..." resource path), or
// nothing, with an error line in the log ("<path>: cannot be opened" / "<path>: not a JSON
// object"), when the file is missing or is not a JSON object.
std::optional<nlohmann::json> loadJsonResource(const QString &path);
