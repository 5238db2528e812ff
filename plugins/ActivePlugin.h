#pragma once

#include "IPlugins.h"

#include <QString>

#include <memory>

// The active template, or none.
extern std::unique_ptr<TPlugin> ActivePlugin;

// A text of the template, copied at once; empty for a null text.
QString PluginText(const char16_t *text);
