#pragma once

#include "TemplateLibrary.h"

#include <QString>

// A text of the template, copied at once; empty for a null text.
QString PluginText(const char16_t *text);
// The same for the text the template's last text slot returned, whole even
// when it holds U+0000, when the template says how long it is.
QString PluginText(const char16_t *text, const TPlugin &plugin);
// Why the template's last hook failed; empty when it did not, or when the
// template cannot tell.
QString PluginFailure(const TPlugin &plugin);
